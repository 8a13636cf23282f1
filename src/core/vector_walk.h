// The quick pass of a first conversion with the processor's AVX2
// instructions, where it has them (asked at run time): the hours of eight
// records gathered at once, compared with their saved hours, the two halves
// of the shift table's entries of the saved hours gathered, and the new
// hours stored, thirty-two records a round. HourLevels takes it for runs
// of records without identities, and its record by record pass for the
// rest; both give the same bytes and the same sums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentharo {

// Over a run of `run` records whose hour characters begin at `first`,
// RECORD_LENGTH bytes apart, with their saved hours at `before` (HOUR_LENGTH
// bytes a record): each record whose hours are its saved ones takes the
// entry `entries` holds for them, XORed into its hours and added to *sum;
// the others are counted into *others and left as they are. `entries` holds
// an entry for every 16-bit value, which is read for every record's saved
// hours; each must be below 2^53 with its low 32 bits below 2^16 (the XOR
// bits), as HourLevels makes them, so that the sums of lanes of 32 bits stay
// exact. Gives how many records it took: all `run` of them where the vector
// pass is taken and `run` is at least eight, else 0 (see UseVectorWalk).
std::size_t VectorQuickPass(const std::uint64_t* entries, char* first, const char* before,
                            std::size_t run, std::uint64_t* sum, std::uint64_t* others);

// Whether the vector pass is taken: where the processor has AVX2, unless a
// test turned it off. Gives what was taken before.
bool UseVectorWalk(bool use);
bool VectorWalkTaken();

}  // namespace zentharo
