// Prints how the one drive of a guest (through the SG_IO transport) answers
// the commands of MmcAnswers.h. qemu_mmc_answers.sh runs it in guests and
// keeps what it prints as the fixture qemu-answers.txt.
// usage: mmc_answers BLOCKS
#include <cstdlib>
#include <iostream>

#include "drive/SgioTransport.h"
#include "drive/qemu/MmcAnswers.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mmc_answers BLOCKS\n";
    return 2;
  }
  zarn::TSgioTransport transport;
  if (transport.Devices().empty()) {
    std::cerr << "no drive\n";
    return 1;
  }
  const auto blocks = uint32_t(std::strtoul(argv[1], nullptr, 10));
  for (const auto& line : zarn::test::MmcAnswers(transport, transport.Devices()[0].Address, blocks))
    std::cout << line << "\n";
  return 0;
}
