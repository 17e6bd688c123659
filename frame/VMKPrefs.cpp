#include "frame/VMKPrefs.h"

namespace VMKPrefs {

bool IsComputerInformationCreated = false;

} // namespace VMKPrefs
