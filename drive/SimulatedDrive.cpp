#include "drive/SimulatedDrive.h"

namespace zarn {

std::vector<std::unique_ptr<TScsiTransport>> SimulatedDrivesFromEnvironment() { return {}; }

}  // namespace zarn
