// The identity of a record: the same in every build, blind to the hours,
// and changed by any change of one other byte.
#include "core/record_identity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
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

TEST(RecordIdentity, IsTheSameInEveryBuild) {
  // Journals written by one build are read by another: these values must
  // never change, whatever the system or the compiler.
  ASSERT_EQ(kBroadcast.size(), RECORD_LENGTH);
  const std::string spaces(RECORD_LENGTH, ' ');
  const std::string high(RECORD_LENGTH, '\xFF');
  EXPECT_EQ(IdentityOf(kBroadcast), 0x5E02);
  EXPECT_EQ(IdentityOf(spaces), 0x3E3F);
  EXPECT_EQ(IdentityOf(high), 0x700C);

  // The buffer form: the same values, low byte first.
  const std::string records = kBroadcast + spaces + high;
  std::string identities(3 * IDENTITY_LENGTH, '?');
  RecordIdentities(records.data(), 3, identities.data());
  const std::string expected = "\x02\x5E\x3F\x3E\x0C\x70"s;
  EXPECT_EQ(identities, expected);
}

TEST(RecordIdentity, TheBufferFormGivesEachRecordItsIdentity) {
  std::string records;
  for (int seed = 0; seed < 40; ++seed) records += testing::Record("1200", seed);
  const std::size_t count = records.size() / RECORD_LENGTH;
  std::string identities(count * IDENTITY_LENGTH + 1, '?');
  RecordIdentities(records.data(), count, identities.data());
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const std::uint16_t one = RecordIdentity(records.data() + i * RECORD_LENGTH);
    EXPECT_EQ(static_cast<unsigned char>(identities[2 * i]), one & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(identities[2 * i + 1]), one >> 8);
  }
  EXPECT_EQ(identities.back(), '?');  // nothing written past the last record's identity

  identities.assign(identities.size(), '?');
  RecordIdentities(records.data(), 0, identities.data());
  EXPECT_EQ(identities, std::string(identities.size(), '?'));
}

TEST(RecordIdentity, TheHoursDoNotCountAndTheMinutesDo) {
  for (std::string record : VariedRecords()) {
    SCOPED_TRACE(record);
    const std::uint16_t identity = IdentityOf(record);
    for (int tens = 0; tens < 256; ++tens) {
      for (int ones = 0; ones < 256; ++ones) {
        record[TIME_FIELD_OFFSET] = static_cast<char>(tens);
        record[TIME_FIELD_OFFSET + 1] = static_cast<char>(ones);
        if (IdentityOf(record) != identity) {
          FAIL() << "hours " << tens << " " << ones << " change the identity";
        }
      }
    }
    record[TIME_FIELD_OFFSET + HOUR_LENGTH] ^= 1;
    EXPECT_NE(IdentityOf(record), identity);
  }
}

TEST(RecordIdentity, EveryChangeOfOneByteOutsideTheHoursShows) {
  for (const std::string& original : VariedRecords()) {
    SCOPED_TRACE(original);
    const std::uint16_t identity = IdentityOf(original);
    std::string record = original;
    for (std::size_t at = 0; at < RECORD_LENGTH; ++at) {
      if (at == TIME_FIELD_OFFSET || at == TIME_FIELD_OFFSET + 1) continue;
      for (int value = 0; value < 256; ++value) {
        if (static_cast<char>(value) == original[at]) continue;
        record[at] = static_cast<char>(value);
        if (IdentityOf(record) == identity) {
          FAIL() << "byte " << at << " set to " << value << " keeps the identity";
        }
      }
      record[at] = original[at];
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
  for (std::string record : VariedRecords()) {
    SCOPED_TRACE(record);
    std::vector<std::uint16_t> identities;
    for (const std::string& date : dates) {
      record.replace(0, 8, date);
      identities.push_back(IdentityOf(record));
    }
    for (std::size_t i = 0; i < dates.size(); ++i) {
      for (std::size_t j = i + 1; j < dates.size() && j <= i + 31; ++j) {
        if (identities[i] == identities[j]) FAIL() << dates[i] << " and " << dates[j] << " alike";
      }
    }
  }
}

TEST(RecordIdentity, UnrelatedRecordsShareAnIdentityOnlyByChance) {
  // About one pair in 65,536: with this many pairs, 30 are expected, and
  // 60 or more would mean that the bytes are not mixed well.
  constexpr int kPairs = 1 << 21;
  std::mt19937_64 random(22);  // the same numbers in every build
  const auto fill = [&random](std::string& record) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i % 8 == 0) bits = random();
      record[i] = static_cast<char>(bits & 0xFF);
      bits >>= 8;
    }
  };
  std::string first(RECORD_LENGTH, ' ');
  std::string second(RECORD_LENGTH, ' ');
  int alike = 0;
  for (int i = 0; i < kPairs; ++i) {
    fill(first);
    fill(second);
    alike += IdentityOf(first) == IdentityOf(second) ? 1 : 0;
  }
  EXPECT_LT(alike, 60);

  // Records that differ only in their dates, far apart.
  const std::vector<std::string> dates = DatesOfTwoCenturies();
  std::string record = kBroadcast;
  std::vector<std::uint16_t> identities;
  for (const std::string& date : dates) {
    record.replace(0, 8, date);
    identities.push_back(IdentityOf(record));
  }
  int dates_alike = 0;
  for (int i = 0; i < kPairs; ++i) {
    const std::size_t a = random() % dates.size();
    const std::size_t b = random() % dates.size();
    dates_alike += a != b && identities[a] == identities[b] ? 1 : 0;
  }
  EXPECT_LT(dates_alike, 60);
}

}  // namespace
}  // namespace zentharo
