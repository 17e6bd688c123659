/*
 * Keeps two persistent flags in BPrefs and one in memory. The functions that read or write the
 * store call Initialize first, so that encryption and seed are set before the store is used. A
 * flag counts by the presence of its key.
 */
#include "frame/VMKPrefs.h"

#include "frame/AppVMK.h"
#include "frame/BPrefs.h"

namespace VMKPrefs {

bool IsComputerInformationCreated = false;

namespace {
bool hasRun = false;
} // namespace

void Initialize()
{
    if (hasRun)
        return;
    hasRun = true;
    BPrefs::UseEncryption = true;
    BPrefs::SeedKey = App().ProgramEncryptionSeed;
}

bool MarkEulaAgreed()
{
    Initialize();
    BPrefs::SetValue("Eula", true);
    return BPrefs::Save();
}

bool IsEulaAccepted()
{
    Initialize();
    return BPrefs::HasKey("Eula");
}

bool MarkFeedbackSent()
{
    Initialize();
    BPrefs::SetValue("Feedback", true);
    return BPrefs::Save();
}

bool IsFeedbackSubmitted()
{
    Initialize();
    return BPrefs::HasKey("Feedback");
}

// Clearing hasRun makes the next access set encryption and seed again on the reset store.
void ResetForTesting()
{
    hasRun = false;
    IsComputerInformationCreated = false;
    BPrefs::ResetForTesting();
}

} // namespace VMKPrefs
