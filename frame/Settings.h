#pragma once
// The implementer's settings: every value named once with its compiled-in default. At start-up
// the program reads Resources/Settings.ini (INI, section [Corvane]) once; a key there overrides
// the default. Built-in keys and seeds are in that file too, never only in code.

#include "platform/FolderItem.h"

#include <cstdint>
#include <string>

struct Settings {
    // The maker.
    std::string CompanyEmail = "support@quorvin.example";
    /// Begins with "http://www." so that the shortened display form drops that prefix.
    std::string CompanyUrl = "http://www.quorvin.example";
    /// Sent as the second leading parameter of every server call; never logged.
    std::string CompanyKey = "QV2011-KORAM-7F3A9C";
    std::string ServerUrl = "https://rpc.quorvin.example/xmlrpc";
    /// Fixed pages of the maker's web site shown by the main and incompatible-version pages.
    std::string SupportPageUrl = "http://www.quorvin.example/corvane";

    // Preferences cipher: seed text and the key-derivation constants.
    std::string PrefsSeed = "Corvane-Prefs-Seed-2011-qv";
    int PrefsKeyMultiplier = 37;
    int PrefsKeyLengthBase = 418;
    int PrefsKeyMinLength = 24;

    /// Base64 of the 32-byte Ed25519 public key that signs update installers.
    std::string UpdateSignerPublicKey = "ZdCuXAOTH0PP6J8US0M4FaEmaRLhFHfpi+UYch0dLBw=";
    /// PEM file of extra certificate authorities to trust (tests); empty for the system store only.
    std::string ExtraCACertificates;

    // Time limits, in seconds.
    int RequestStallSeconds = 30;
    int BlockingStallSeconds = 10;
    int BlockingTotalSeconds = 30;
    int UpdateCheckLimitSeconds = 30;
    int ProcessWaitSeconds = 30;

    /// The longest update download, in bytes (the installer and its signature file each): a larger
    /// announced length is refused before the body comes, a longer body stops there; 0 for no limit.
    int64_t UpdateDownloadLimitBytes = int64_t{512} * 1024 * 1024;

    /// Defaults overridden by the keys of an INI file; a missing or unreadable file gives the defaults.
    static Settings Load(const platform::FolderItem& iniFile);

    /// The settings of this run: Resources/Settings.ini of the application folder, read on first use.
    static const Settings& Current();
    /// Replaces the settings of this run (start-up after reading the file; tests).
    static void Install(Settings settings);
};
