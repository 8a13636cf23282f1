// The identity of a record: the same in every build, blind to the hours,
// and changed by any change of one other byte.
#include "core/record_identity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "core/schedule_record.h"

namespace zentharo {
namespace {

using namespace std::string_literals;

std::uint16_t IdentityOf(const std::string& record) { return RecordIdentity(record.data()); }

// A record as the week files hold them: date, time, station, length, title, rating.
const std::string kBroadcast = "20270104"s + "2015" + "WZTH  " + "0090" +
                               "EVENING NEWS" + std::string(32, ' ') + "PG\r\n";

// Records unlike each other, for the properties that must hold for any record.
std::vector<std::string> VariedRecords() {
  return {kBroadcast, testing::Record("0815", 3), std::string(RECORD_LENGTH, '\0'),
          std::string(RECORD_LENGTH, '\xFF'), std::string(RECORD_LENGTH, ' ')};
}

// The two identities under test: the CRC-32C one and the sum of journal
// format 4. What holds for both is checked for both.
struct Kind {
  const char* name;
  std::uint16_t (*one)(const char*);
  void (*many)(const char*, std::size_t, char*);
};
const Kind kKinds[] = {{"RecordIdentity", RecordIdentity, RecordIdentities},
                       {"SumIdentity", SumIdentity, SumIdentities}};

// Random bytes, the same in every build.
void Fill(std::mt19937_64& random, std::string& bytes) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 8 == 0) bits = random();
    bytes[i] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
}

bool IsHour(std::size_t at) { return at >= TIME_FIELD_OFFSET && at < TIME_FIELD_OFFSET + HOUR_LENGTH; }

TEST(RecordIdentity, IsTheSameInEveryBuild) {
  // Journals written by one build are read by another: these values must
  // never change, whatever the system, the compiler or the processor.
  ASSERT_EQ(kBroadcast.size(), RECORD_LENGTH);
  const std::string spaces(RECORD_LENGTH, ' ');
  const std::string high(RECORD_LENGTH, '\xFF');
  const std::string zeros(RECORD_LENGTH, '\0');
  EXPECT_EQ(IdentityOf(kBroadcast), 0x2DC0);
  EXPECT_EQ(IdentityOf(spaces), 0x6E71);
  EXPECT_EQ(IdentityOf(high), 0xA501);
  EXPECT_EQ(IdentityOf(zeros), 0xB917);

  // The buffer form: the same values, low byte first.
  const std::string records = kBroadcast + spaces + high;
  std::string identities(3 * IDENTITY_LENGTH, '?');
  RecordIdentities(records.data(), 3, identities.data());
  EXPECT_EQ(identities, "\xC0\x2D\x71\x6E\x01\xA5"s);
  identities.assign(identities.size(), '?');
  RecordIdentitiesByTable(records.data(), 3, identities.data());
  EXPECT_EQ(identities, "\xC0\x2D\x71\x6E\x01\xA5"s);
}

TEST(RecordIdentity, IsTheLowHalfOfTheCrc32cOfTheRecordWithoutItsHours) {
  std::mt19937_64 random(7);
  std::string record(RECORD_LENGTH, ' ');
  for (int i = 0; i < 1000; ++i) {
    Fill(random, record);
    std::string cut = record;
    cut.erase(TIME_FIELD_OFFSET, HOUR_LENGTH);
    const std::uint32_t crc = Crc32cByTable(0, cut.data(), cut.size());
    if (IdentityOf(record) != static_cast<std::uint16_t>(~crc)) {
      FAIL() << "record " << i << " is not the low half of its CRC-32C, inverted";
    }
  }
}

TEST(SumIdentity, KeepsTheValuesOfJournalFormat4) {
  // Pinned from the identity as it was before the CRC-32C one came beside
  // it: journals of format 4 keep these values.
  const std::string spaces(RECORD_LENGTH, ' ');
  const std::string high(RECORD_LENGTH, '\xFF');
  std::string ramp;
  for (int i = 0; i < static_cast<int>(RECORD_LENGTH); ++i) ramp += static_cast<char>(i * 37 + 11);
  EXPECT_EQ(SumIdentity(kBroadcast.data()), 0x5E02);
  EXPECT_EQ(SumIdentity(spaces.data()), 0x3E3F);
  EXPECT_EQ(SumIdentity(high.data()), 0x700C);
  EXPECT_EQ(SumIdentity(std::string(RECORD_LENGTH, '\0').data()), 0x0000);
  EXPECT_EQ(SumIdentity(testing::Record("0815", 3).data()), 0xD81C);
  EXPECT_EQ(SumIdentity(ramp.data()), 0x0026);

  const std::string records = kBroadcast + spaces + high;
  std::string identities(3 * IDENTITY_LENGTH, '?');
  SumIdentities(records.data(), 3, identities.data());
  EXPECT_EQ(identities, "\x02\x5E\x3F\x3E\x0C\x70"s);
}

TEST(Crc32c, GivesTheKnownValuesAndContinues) {
  // The check value of CRC-32C and the test vectors of iSCSI's CRC.
  std::string ascending, descending;
  for (int i = 0; i < 32; ++i) {
    ascending += static_cast<char>(i);
    descending += static_cast<char>(31 - i);
  }
  const struct {
    std::string bytes;
    std::uint32_t crc;
  } cases[] = {{"123456789", 0xE3069283}, {std::string(32, '\0'), 0x8A9136AA},
               {std::string(32, '\xFF'), 0x62A8AB43}, {ascending, 0x46DD794E},
               {descending, 0x113FDB5C}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Crc32c(0, c.bytes.data(), c.bytes.size()), c.crc);
    EXPECT_EQ(Crc32cByTable(0, c.bytes.data(), c.bytes.size()), c.crc);
    // Cut anywhere, the second part continues the first.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      const std::uint32_t first = Crc32c(0, c.bytes.data(), cut);
      EXPECT_EQ(Crc32c(first, c.bytes.data() + cut, c.bytes.size() - cut), c.crc) << cut;
      EXPECT_EQ(Crc32cByTable(first, c.bytes.data() + cut, c.bytes.size() - cut), c.crc) << cut;
    }
  }
}

TEST(Crc32c, TheInstructionsAndTheTableAgree) {
  // Where the processor has no CRC instructions both sides are the table,
  // and this only checks the table against itself: said in the output.
  std::cout << "CRC-32C computed here by "
            << (Crc32cUsesInstructions() ? "the processor's instructions" : "the table") << "\n";
  std::mt19937_64 random(11);
  std::string bytes(4096 + 16, ' ');
  Fill(random, bytes);
  for (int i = 0; i < 20000; ++i) {
    const std::size_t from = random() % 16;  // any alignment
    const std::size_t length = random() % 300;
    const auto start = static_cast<std::uint32_t>(random());
    const std::uint32_t table = Crc32cByTable(start, bytes.data() + from, length);
    if (Crc32c(start, bytes.data() + from, length) != table) {
      FAIL() << "from " << from << ", " << length << " bytes, after " << start;
    }
  }

  constexpr std::size_t kRecords = 1 << 16;
  std::string records(kRecords * RECORD_LENGTH, ' ');
  Fill(random, records);
  for (const std::string& record : VariedRecords()) records += record;
  const std::size_t count = records.size() / RECORD_LENGTH;
  std::string by_table(count * IDENTITY_LENGTH, '\0');
  std::string identities(count * IDENTITY_LENGTH, '\0');
  RecordIdentitiesByTable(records.data(), count, by_table.data());
  RecordIdentities(records.data(), count, identities.data());
  EXPECT_TRUE(identities == by_table);
  // The hours and identities read together, on either path, are those read
  // apart.
  std::string hours(count * HOUR_LENGTH, '\0');
  CopyHours(records.data(), count, hours.data());
  // Every path there is here, over the whole set and over its first
  // records up to fifty, so that every tail of a round of thirty-two and of
  // sixteen is taken.
  for (const EntriesPath path : {EntriesPath::kTable, EntriesPath::kInstructions,
                                 EntriesPath::kVectors}) {
    SCOPED_TRACE(static_cast<int>(path));
    std::vector<std::size_t> takes(51);
    for (std::size_t take = 0; take < takes.size(); ++take) takes[take] = take;
    takes.push_back(count);
    for (const std::size_t take : takes) {
      std::string together_hours(take * HOUR_LENGTH, '?');
      std::string together(take * IDENTITY_LENGTH, '?');
      if (!RecordEntriesByPath(path, records.data(), take, together_hours.data(), together.data())) {
        std::cout << "path " << static_cast<int>(path) << " is not taken on this processor\n";
        break;
      }
      EXPECT_TRUE(together_hours == hours.substr(0, take * HOUR_LENGTH)) << take;
      EXPECT_TRUE(together == by_table.substr(0, take * IDENTITY_LENGTH)) << take;
    }
  }
  std::string entries_hours(count * HOUR_LENGTH, '?');
  std::string entries(count * IDENTITY_LENGTH, '?');
  RecordEntries(records.data(), count, entries_hours.data(), entries.data());
  EXPECT_TRUE(entries_hours == hours);
  EXPECT_TRUE(entries == by_table);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t one = RecordIdentity(records.data() + i * RECORD_LENGTH);
    if ((one & 0xFF) != static_cast<unsigned char>(by_table[2 * i]) ||
        one >> 8 != static_cast<unsigned char>(by_table[2 * i + 1])) {
      FAIL() << "record " << i;
    }
  }
}

TEST(RecordIdentity, TheBufferFormGivesEachRecordItsIdentity) {
  std::string records;
  for (int seed = 0; seed < 40; ++seed) records += testing::Record("1200", seed);
  const std::size_t count = records.size() / RECORD_LENGTH;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::string identities(count * IDENTITY_LENGTH + 1, '?');
    kind.many(records.data(), count, identities.data());
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      const std::uint16_t one = kind.one(records.data() + i * RECORD_LENGTH);
      EXPECT_EQ(static_cast<unsigned char>(identities[2 * i]), one & 0xFF);
      EXPECT_EQ(static_cast<unsigned char>(identities[2 * i + 1]), one >> 8);
    }
    EXPECT_EQ(identities.back(), '?');  // nothing written past the last record's identity

    identities.assign(identities.size(), '?');
    kind.many(records.data(), 0, identities.data());
    EXPECT_EQ(identities, std::string(identities.size(), '?'));
  }
}

TEST(RecordIdentity, TheHoursDoNotCountAndTheMinutesDo) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (std::string record : VariedRecords()) {
      SCOPED_TRACE(record);
      const std::uint16_t identity = kind.one(record.data());
      for (int tens = 0; tens < 256; ++tens) {
        for (int ones = 0; ones < 256; ++ones) {
          record[TIME_FIELD_OFFSET] = static_cast<char>(tens);
          record[TIME_FIELD_OFFSET + 1] = static_cast<char>(ones);
          if (kind.one(record.data()) != identity) {
            FAIL() << "hours " << tens << " " << ones << " change the identity";
          }
        }
      }
      record[TIME_FIELD_OFFSET + HOUR_LENGTH] ^= 1;
      EXPECT_NE(kind.one(record.data()), identity);
    }
  }
}

TEST(RecordIdentity, EveryChangeOfOneByteOutsideTheHoursShows) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (const std::string& original : VariedRecords()) {
      SCOPED_TRACE(original);
      const std::uint16_t identity = kind.one(original.data());
      std::string record = original;
      for (std::size_t at = 0; at < RECORD_LENGTH; ++at) {
        if (IsHour(at)) continue;
        for (int value = 0; value < 256; ++value) {
          if (static_cast<char>(value) == original[at]) continue;
          record[at] = static_cast<char>(value);
          if (kind.one(record.data()) == identity) {
            FAIL() << "byte " << at << " set to " << value << " keeps the identity";
          }
        }
        record[at] = original[at];
      }
    }
  }
}

TEST(RecordIdentity, FewChangesOfTwoBytesKeepIt) {
  // The CRC and its fold are linear over the bits: a change of bytes p and q
  // by x and y (exclusive or) changes the identity by the change of p by x
  // alone, exclusive or the change of q by y alone, whatever the record. So
  // the changes of one byte give the outcome of every change of two bytes,
  // all 148,126,950 of them: kept exactly when two changes of one byte, at
  // two places, move the identity alike. Checked first on random changes
  // of two bytes made in full.
  const std::string original = kBroadcast;
  const std::uint16_t identity = IdentityOf(original);
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at < RECORD_LENGTH; ++at) {
    if (!IsHour(at)) places.push_back(at);
  }
  std::vector<std::uint16_t> moves(RECORD_LENGTH * 256);  // by place and x
  std::string record = original;
  for (const std::size_t at : places) {
    for (int x = 1; x < 256; ++x) {
      record[at] = static_cast<char>(original[at] ^ x);
      moves[at * 256 + x] = IdentityOf(record) ^ identity;
    }
    record[at] = original[at];
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 100000; ++i) {
    const std::size_t p = places[random() % places.size()];
    const std::size_t q = places[random() % places.size()];
    const int x = 1 + static_cast<int>(random() % 255);
    const int y = 1 + static_cast<int>(random() % 255);
    if (p == q) continue;
    record[p] = static_cast<char>(original[p] ^ x);
    record[q] = static_cast<char>(original[q] ^ y);
    const std::uint16_t predicted = identity ^ moves[p * 256 + x] ^ moves[q * 256 + y];
    if (IdentityOf(record) != predicted) FAIL() << "bytes " << p << " and " << q << " are not linear";
    record[p] = original[p];
    record[q] = original[q];
  }

  // Count, for each move, the single changes that make it, by place.
  std::vector<std::vector<std::size_t>> places_of(65536);
  for (const std::size_t at : places) {
    for (int x = 1; x < 256; ++x) places_of[moves[at * 256 + x]].push_back(at);
  }
  long long kept = 0;
  for (const std::vector<std::size_t>& of : places_of) {
    std::vector<long long> at_place(RECORD_LENGTH, 0);
    for (const std::size_t at : of) ++at_place[at];
    long long same_place = 0;
    for (const long long n : at_place) same_place += n * (n - 1) / 2;
    const auto n = static_cast<long long>(of.size());
    kept += n * (n - 1) / 2 - same_place;
  }
  const long long all = 68LL * 67 / 2 * 255 * 255;
  std::cout << kept << " of " << all << " changes of two bytes keep the identity\n";
  // 2,260 are expected of a 16-bit identity that mixes well; the sum keeps
  // about 113,500.
  EXPECT_LE(kept, 2600);
  EXPECT_EQ(kept, 2297);  // the same on every build, like the identity itself
}

TEST(RecordIdentity, SwappedBytesAndMovedTitlesShow) {
  // What the sum of journal format 4 cannot see, as the counts say: two
  // bytes swapped, 14 apart, or a title moved by 8 columns.
  std::vector<std::string> records = VariedRecords();
  std::string ramp;
  for (int i = 0; i < static_cast<int>(RECORD_LENGTH); ++i) ramp += static_cast<char>(i * 37 + 11);
  records.push_back(ramp);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    int swaps = 0, swaps_kept = 0, swaps_14_kept = 0, moves = 0, moves_kept = 0, moves_8_kept = 0;
    for (const std::string& original : records) {
      const std::uint16_t identity = kind.one(original.data());
      for (std::size_t p = 0; p < RECORD_LENGTH; ++p) {
        for (std::size_t q = p + 1; q < RECORD_LENGTH; ++q) {
          if (IsHour(p) || IsHour(q) || original[p] == original[q]) continue;
          std::string record = original;
          std::swap(record[p], record[q]);
          ++swaps;
          if (kind.one(record.data()) == identity) {
            ++swaps_kept;
            if (q - p == 14) ++swaps_14_kept;
          }
        }
      }
    }
    // The title of the broadcast, moved within its 44 columns from 22.
    const std::size_t title_at = 22, title_columns = 44;
    const std::string title = "EVENING NEWS";
    for (int shift = 1; shift <= static_cast<int>(title_columns - title.size()); ++shift) {
      for (const char fill : {' ', '.'}) {
        std::string record = kBroadcast;
        record.replace(title_at, title_columns, std::string(title_columns, fill));
        record.replace(title_at, title.size(), title);
        const std::uint16_t before = kind.one(record.data());
        record.replace(title_at, title_columns, std::string(title_columns, fill));
        record.replace(title_at + static_cast<std::size_t>(shift), title.size(), title);
        ++moves;
        if (kind.one(record.data()) == before) {
          ++moves_kept;
          if (shift == 8) ++moves_8_kept;
        }
      }
    }
    std::cout << kind.name << ": " << swaps_kept << " of " << swaps << " swaps and "
              << moves_kept << " of " << moves << " title moves keep the identity\n";
    if (kind.one == RecordIdentity) {
      EXPECT_EQ(swaps_kept, 0);
      EXPECT_EQ(moves_kept, 0);
    } else {
      // The fault these cases are here to catch.
      EXPECT_GT(swaps_14_kept, 0);
      EXPECT_EQ(moves_8_kept, 2);
    }
  }
}

// Every date from 1900 to 2099 in the record's form, YYYYMMDD, in order.
std::vector<std::string> DatesOfTwoCenturies() {
  using namespace std::chrono;
  std::vector<std::string> dates;
  const sys_days last = year_month_day{year{2099}, December, day{31}};
  for (sys_days at = year_month_day{year{1900}, January, day{1}}; at <= last; at += days{1}) {
    const year_month_day date{at};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    dates.emplace_back(text, 8);
  }
  return dates;
}

TEST(RecordIdentity, AMendedDateShows) {
  // A date moved by up to a month either way, across month and year ends,
  // always gives another identity, whatever the rest of the record.
  const std::vector<std::string> dates = DatesOfTwoCenturies();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (std::string record : VariedRecords()) {
      SCOPED_TRACE(record);
      std::vector<std::uint16_t> identities;
      for (const std::string& date : dates) {
        record.replace(0, 8, date);
        identities.push_back(kind.one(record.data()));
      }
      for (std::size_t i = 0; i < dates.size(); ++i) {
        for (std::size_t j = i + 1; j < dates.size() && j <= i + 31; ++j) {
          if (identities[i] == identities[j]) FAIL() << dates[i] << " and " << dates[j] << " alike";
        }
      }
    }
  }
}

TEST(RecordIdentity, UnrelatedRecordsShareAnIdentityOnlyByChance) {
  // About one pair in 65,536: with 2^22 pairs, 64 are expected, and 110 or
  // more (over 5.5 standard deviations) would mean that the bytes are not
  // mixed well.
  constexpr int kPairs = 1 << 22;
  constexpr int kBound = 110;
  const std::vector<std::string> dates = DatesOfTwoCenturies();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::mt19937_64 random(22);  // the same numbers in every build
    std::string first(RECORD_LENGTH, ' ');
    std::string second(RECORD_LENGTH, ' ');
    int alike = 0;
    for (int i = 0; i < kPairs; ++i) {
      Fill(random, first);
      Fill(random, second);
      alike += kind.one(first.data()) == kind.one(second.data()) ? 1 : 0;
    }
    EXPECT_LT(alike, kBound);

    // Records that differ only in their dates, far apart.
    std::string record = kBroadcast;
    std::vector<std::uint16_t> identities;
    for (const std::string& date : dates) {
      record.replace(0, 8, date);
      identities.push_back(kind.one(record.data()));
    }
    int dates_alike = 0;
    for (int i = 0; i < kPairs; ++i) {
      const std::size_t a = random() % dates.size();
      const std::size_t b = random() % dates.size();
      dates_alike += a != b && identities[a] == identities[b] ? 1 : 0;
    }
    EXPECT_LT(dates_alike, kBound);
    std::cout << kind.name << ": " << alike << " random pairs and " << dates_alike
              << " pairs of dates alike of " << kPairs << " each\n";
  }
}

TEST(RecordIdentity, ChangesOfManyBytesShowButByChance) {
  // From 3 to 68 bytes outside the hours set to other values, at random
  // places: the identity stays about once in 65,536 changes, as for
  // unrelated records; the same bound as there.
  constexpr int kChanges = 1 << 22;
  std::mt19937_64 random(33);
  std::string original(RECORD_LENGTH, ' ');
  int kept = 0;
  for (int i = 0; i < kChanges; ++i) {
    if (i % 64 == 0) Fill(random, original);
    std::string record = original;
    const int bytes = 3 + static_cast<int>(random() % 66);
    for (int b = 0; b < bytes; ++b) {
      std::size_t at = random() % (RECORD_LENGTH - HOUR_LENGTH);
      if (at >= TIME_FIELD_OFFSET) at += HOUR_LENGTH;
      record[at] = static_cast<char>(original[at] ^ (1 + random() % 255));
    }
    kept += IdentityOf(record) == IdentityOf(original) ? 1 : 0;
  }
  std::cout << kept << " of " << kChanges << " changes of many bytes keep the identity\n";
  EXPECT_LT(kept, 110);
}

}  // namespace
}  // namespace zentharo
