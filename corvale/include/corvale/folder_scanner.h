#pragma once

#include <map>
#include <string>
#include <utility>

#include "corvale/models.h"
#include "corvale/scan_context.h"

// Folders that developer tools and coding agents leave in the home folder and that can go. Every
// path is relative to the scan's home folder; a folder that is not there gives nothing.
namespace corvale::FolderScanner {

// DerivedData, the device support folders and the archives of Xcode.
ScanResult xcode(const ScanContext& context);
// The Android emulators in ".android/avd".
ScanResult android(const ScanContext& context);
// Children of "Library/Caches" and ".cache" not left to another scanner, and the npm and Gradle
// caches whole.
ScanResult caches(const ScanContext& context);
// The coding agents' caches, their apps' caches, older Codex releases, and information rows for the
// agents' data folders.
ScanResult agents(const ScanContext& context);

// Folders inside "Library/Caches" that `agents` offers (and `caches` leaves alone), with their
// title and maker.
const std::map<std::string, std::pair<std::string, std::string>>& agentCacheNames();

}  // namespace corvale::FolderScanner
