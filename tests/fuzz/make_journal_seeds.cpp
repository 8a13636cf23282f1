// Writes the seed journals of the journal reader's fuzz target into a
// folder, one file each.
//
//   make_journal_seeds FOLDER
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "journal_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_journal_seeds FOLDER\n";
    return 2;
  }
  try {
    for (const zentharo::testing::SeedJournal& seed : zentharo::testing::SeedJournals()) {
      const std::string path = std::string(argv[1]) + "/" + seed.name;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << seed.bytes;
      if (!out.flush()) throw std::runtime_error("cannot write " + path);
      std::cout << seed.name << ": " << seed.bytes.size() << " bytes\n";
    }
  } catch (const std::exception& error) {
    std::cerr << "make_journal_seeds: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
