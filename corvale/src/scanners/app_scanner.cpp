/*
 * Finds installed applications that have gone unused long enough to suggest moving them to the
 * Trash. scan gathers its inputs once: the command links from the platform's command folders, the
 * program text of every launch definition, and the desktop entries. It then hands each entry of
 * each application folder to checkApplication, which drops applications whose last-run state is
 * unknown, fills AppFacts, and lets AppRules::judge choose the verdict. A stop request stops the
 * scan at the next entry.
 */
#include "corvale/app_scanner.h"

#include <algorithm>

#include "corvale/cancel.h"
#include "disk/command_links.h"
#include "scanners/app_bundle.h"
#include "scanners/leftover_folders.h"
#include "scanners/linux_apps.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

// "Program" and the "ProgramArguments" strings of a launchd definition, one per line.
std::string propertyListText(const apps::PropertyList& definition) {
    std::vector<std::string> parts;
    // Program comes first, then the arguments. A single non-string argument drops all of the
    // arguments.
    if (auto program = definition.string("Program")) parts.push_back(std::move(*program));
    if (auto arguments = definition.strings("ProgramArguments")) {
        parts.insert(parts.end(), arguments->begin(), arguments->end());
    }
    std::string text;
    // For example, Program "/bin/a" with arguments "x" and "y" gives three lines, "/bin/a", "x"
    // and "y".
    for (const auto& part : parts) text += (text.empty() ? "" : "\n") + part;
    return text;
}

std::vector<std::string> launchAgents(const ScanContext& context, const AppPlatform& platform) {
    std::vector<std::string> texts;
    for (const auto& folder : platform.launchFolders(context.home)) {
        for (const auto& entry : leftovers::children(folder.path)) {
            // Property-list folders are parsed. Any other definition is read raw and reduced to
            // its Exec lines by execLines.
            if (folder.format == LaunchFolder::Format::propertyList) {
                if (const auto definition = apps::PropertyList::read(entry))
                    texts.push_back(propertyListText(*definition));
            } else if (const auto definition = apps::readDefinition(entry)) {
                texts.push_back(apps::execLines(*definition));
            }
        }
    }
    return texts;
}

// The struct holds references to context and platform, so it must not outlive the scan call that
// builds it.
struct ScanInputs {
    const ScanContext& context;
    const AppPlatform& platform;
    std::vector<commands::Link> commands;
    std::vector<std::string> agents;
    std::vector<apps::DesktopEntry> desktopEntries;
};

std::optional<Candidate> checkApplication(const fs::path& entry, const ScanInputs& in) {
    const auto app = apps::application(entry);
    if (!app) return std::nullopt;
    const auto desktop = std::find_if(in.desktopEntries.begin(), in.desktopEntries.end(),
                                      [&](const auto& d) { return apps::names(d.exec, *app); });
    const apps::DesktopEntry* named = desktop == in.desktopEntries.end() ? nullptr : &*desktop;
    // Without a last-run date nobody can tell whether it was ever used.
    const auto executable = apps::mainExecutable(*app, named);
    // An application with no main executable gets a default LastOpened.
    const LastOpened opened = executable ? in.platform.lastOpened(*executable) : LastOpened{};
    if (!opened.known) return std::nullopt;
    const auto& now = in.context.now;
    AppFacts facts;
    if (named) facts.bundleID = named->id;
    facts.isInUse = in.context.inUse.touches(entry);
    if (opened.date) facts.lastUsedDays = wholeDays(*opened.date, now);
    if (const auto added = in.platform.added(entry)) facts.addedDays = wholeDays(*added, now);
    // These are the command links that lead into the application. If any exist, judge blocks
    // removal.
    facts.commands = commands::into(in.commands, app->real, app->isFolder);
    facts.startsInBackground = std::any_of(in.agents.begin(), in.agents.end(),
                                           [&](const auto& text) { return apps::names(text, *app); });
    const auto verdict = AppRules::judge(facts, in.context.settings.unusedAppDays);
    if (!verdict) return std::nullopt;
    return Candidate(entry.string(), Category::apps, app->title, verdict->reason,
                     leftovers::sizeOf(entry).reclaimable, opened.date, verdict->safety,
                     CleanupAction::Trash{{entry}}, entry, std::nullopt);
}

}  // namespace

std::optional<Verdict> AppRules::judge(const AppFacts& facts, int unusedDays) {
    // Apple's own bundles and applications in use are never candidates, whatever their age.
    if ((facts.bundleID && facts.bundleID->starts_with("com.apple.")) || facts.isInUse)
        return std::nullopt;
    // The time since last use is preferred, and the time since it was added stands in for an
    // application that never ran. For example, with unusedDays 180, no last use and added 200 days
    // ago, days is 200 and the reason reads "Never opened, installed 200 days ago."
    const auto days = facts.lastUsedDays ? facts.lastUsedDays : facts.addedDays;
    if (!days || *days < unusedDays) return std::nullopt;
    // Commands that still lead into the application block it before any review reason is built.
    if (!facts.commands.empty())
        return Verdict{Safety::blocked, commands::stillProvides(facts.commands)};
    std::string reason = facts.lastUsedDays
                             ? "Not opened in " + std::to_string(*days) + " days."
                             : "Never opened, installed " + std::to_string(*days) + " days ago.";
    // The background check comes before the extension check, so at most one note is appended to
    // the reason.
    if (facts.startsInBackground)
        return Verdict{Safety::review, reason + " Does run in the background."};
    if (facts.hasExtension)
        return Verdict{Safety::review, reason + " Contains an extension you might use."};
    return Verdict{Safety::review, reason};
}

ScanResult AppScanner::scan(const ScanContext& context, const AppPlatform& platform) {
    const ScanInputs inputs{context, platform, commands::links(platform.commandFolders()),
                            launchAgents(context, platform),
                            apps::desktopEntries(platform.desktopEntries(context.home))};
    std::vector<Candidate> found;
    for (const auto& folder : platform.applicationFolders(context.home)) {
        for (const auto& entry : leftovers::children(folder)) {
            // The break leaves only this folder's loop, but every later folder breaks at its first
            // entry.
            if (stopRequested()) break;
            if (auto candidate = checkApplication(entry, inputs))
                found.push_back(std::move(*candidate));
        }
    }
    return ScanResult(Category::apps, std::move(found));
}

}  // namespace corvale
