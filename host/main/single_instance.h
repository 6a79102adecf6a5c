// One window per installation. The start that opens the window holds the installation's
// instance lock until it ends and marks its window; a later start finds that window by its
// class and mark, brings it to the front and ends.
#pragma once

#include <windows.h>

#include <filesystem>

#include "main/portable/instance_name.h"

namespace zelta::startup {

// How long a later start waits for the lock's holder to show its window (the holder may still
// be asking for the engine, which takes up to 12 s, or be ending).
inline constexpr DWORD kInstanceWaitMs = 30000;

// The names for this user and the base folder (taken as a full path).
InstanceNames InstanceNamesOf(const std::filesystem::path& base);

// Makes this start the installation's running one: true when it holds the instance lock (kept
// until the process ends), also when the holder before it ends within the wait. False when
// another start holds it: that start's window was brought to the front (or did not appear
// within the wait), and this start is to end. When the lock cannot be made at all the start
// goes on without it.
bool HoldInstance(const std::filesystem::path& base);

// Marks the application window as the installation's, for later starts to find.
void MarkInstanceWindow(HWND window, const std::filesystem::path& base);

}  // namespace zelta::startup
