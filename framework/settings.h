// Settings file, media disc and media paths.
#pragma once

#include <cstdint>

namespace framework {

constexpr int kPathSize = 256;

// Framework globals, one copy each.
extern char programFolder[kPathSize];  // with a trailing backslash
extern char cdPath[kPathSize];         // root of the media, with a trailing backslash
extern char browserPath[kPathSize];    // the INetBrowser setting

// Strings loaded at start-up (strings 2000, 2003, 2001, 2004, 2002).
extern char productName[kPathSize];
extern char versionText[kPathSize];
extern char iniFileName[kPathSize];
extern char startPage[kPathSize];
extern char makerName[kPathSize];

// Loads the five strings from the program's string table; false at the first required one
// that is missing (the start page may be missing).
bool LoadStrings();

bool GetIniFilePath(char* out /* kPathSize */);
// Reads the settings; `startScreenId` receives StartScreen (-1 by default).
bool ReadSettings(int32_t& startScreenId);

using MediaPathResolver = bool (*)(const char* mediaPath, char* out /* kPathSize */);
void SetMediaPathResolver(MediaPathResolver resolver);
bool CallMediaPathResolver(const char* mediaPath, char* out);
bool ResolveMediaPath(const char* mediaPath, char* out);

bool LocateMediaDisc();
bool CheckDiscLabel(const char* rootPath);

// The media-disc prompt (dialog 100). It shows `initialDrive`, and on OK passes the entry to
// `accept`, which answers whether the dialog may close with 1 (it beeps itself otherwise).
// Returns 1 for OK, 0 for Abort.
using DriveEntryCheck = bool (*)(const char* entry);
using MediaDiscPrompt = int (*)(const char* productName, char initialDrive, DriveEntryCheck accept);
void SetMediaDiscPrompt(MediaDiscPrompt prompt);
// The check that the prompt's OK runs: one letter whose drive holds the disc label.
bool AcceptDriveEntry(const char* entry);

void SetBrowserPath(const char* text);
void GetBrowserPath(char* out, int32_t size);

}  // namespace framework
