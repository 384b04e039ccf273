/*
 * Holds the fixed tables that PathGuard and the project-folder rules check against. Each is a
 * function-local static built on first call and returned by reference. Entries are relative to the
 * home folder: offLimits are folders a target may not be, lie inside or contain; agentCaches are
 * caches whose contents may be deleted, with extra checks on releases; regenerating are caches
 * whose contents may go for good.
 */
#include "corvale/path_guard.h"

namespace corvale {

const std::vector<std::string>& PathGuard::offLimits() {
    static const std::vector<std::string> table{
        ".ssh", ".gnupg", ".claude", ".codex", ".agents", ".config", ".aws", ".kube", "Documents", "Desktop",
        "Pictures", "Movies", "Music", "Library/Keychains", "Library/Mobile Documents", "Library/Mail",
        "Library/Messages", "Library/Photos", "Library/Application Support", "Library/Preferences",
        "Library/Containers", "Library/Group Containers",
        // Their Linux counterparts: application data and the Trash, secrets, browsers and mail.
        ".local/share", ".password-store", ".pki", ".mozilla", ".thunderbird", "Videos"};
    return table;
}

const std::vector<std::string>& PathGuard::agentCaches() {
    static const std::vector<std::string> table{".claude/cache", ".codex/cache",
                                                ".codex/packages/app-server-daemon/releases"};
    return table;
}

// Only the npm and Gradle entries may also be deleted whole; the rest only below them.
const std::vector<std::string>& PathGuard::regenerating() {
    static const std::vector<std::string> table{"Library/Caches",
                                                ".cache",
                                                ".npm/_cacache",
                                                ".gradle/caches",
                                                "Library/Developer/Xcode/DerivedData",
                                                "Library/Developer/Xcode/iOS DeviceSupport",
                                                "Library/Developer/Xcode/watchOS DeviceSupport"};
    return table;
}

// The build output that tools on this system make in a project ("DerivedData" is Xcode's, and no
// Linux tool makes one).
const std::unordered_set<std::string>& PathGuard::rebuildable() {
    // Matched against a path's last component, not against a path below home.
    static const std::unordered_set<std::string> names{"node_modules", ".build", ".next", ".nuxt",
                                                       ".output",      ".turbo", "target"};
    return names;
}

}  // namespace corvale
