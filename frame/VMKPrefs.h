#pragma once
// The program's preference flags, kept in the preferences store, and one run flag kept in memory.

namespace VMKPrefs {

/// The first call in a run switches the store's encryption on and takes the application's seed.
void Initialize();
/// Stores "Eula" = True and saves; false when the save failed (the flag still counts for this run).
bool MarkEulaAgreed();
/// True while "Eula" is stored, whatever its value.
bool IsEulaAccepted();
/// Stores "Feedback" = True and saves; false when the save failed.
bool MarkFeedbackSent();
/// True while "Feedback" is stored, whatever its value.
bool IsFeedbackSubmitted();

/// False at the start of every run; set once the server has answered "CreateComputerInformation".
/// Never stored.
extern bool IsComputerInformationCreated;

/// Starts the run over: the run flags and the preferences store's state (tests).
void ResetForTesting();

} // namespace VMKPrefs
