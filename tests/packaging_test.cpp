// The files the build makes for the Debian package: the dated changelog,
// the copyright file made from LICENSE, and the compressed manual page.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zentharo {
namespace {

const std::string kSourceDir = ZENTHARO_SOURCE_DIR;
const std::string kBinaryDir = ZENTHARO_BINARY_DIR;

// Runs `command` through the shell and gives its standard output; the
// exit status goes to `status`.
std::string Output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  *status = ::pclose(pipe);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "Tue, 22 Dec 2026 00:00:00 +0000" for "2026-12-22", worked out with the
// standard library's calendar.
std::string ChangelogDate(const std::string& date) {
  const std::chrono::year_month_day day{std::chrono::year{std::stoi(date.substr(0, 4))},
                                        std::chrono::month{unsigned(std::stoi(date.substr(5, 2)))},
                                        std::chrono::day{unsigned(std::stoi(date.substr(8, 2)))}};
  static constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                           "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::weekday weekday{std::chrono::sys_days{day}};
  return std::string(kWeekdays[weekday.c_encoding()]) + ", " + date.substr(8, 2) + " " +
         kMonths[unsigned(day.month()) - 1] + " " + date.substr(0, 4) + " 00:00:00 +0000";
}

// The date the changelog entry gets, over days where the arithmetic of the
// day of the week can go wrong: January and February, leap days, century
// years, the ends of months and years.
TEST(Packaging, ChangelogDatesNameTheRightDayOfTheWeek) {
  for (const char* date : {ZENTHARO_RELEASE_DATE, "2026-01-01", "2026-02-28", "2026-03-01",
                           "2024-02-29", "2025-01-31", "2000-02-29", "2000-03-01", "2100-02-28",
                           "2100-03-01", "1999-12-31", "2027-07-04", "2031-09-30", "2038-01-19"}) {
    SCOPED_TRACE(date);
    int status = -1;
    const std::string printed =
        Output(std::string("'" ZENTHARO_CMAKE_COMMAND "' -DDATE=") + date + " -P '" + kSourceDir +
                   "/tests/print_debian_date.cmake' 2>&1",
               &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, ChangelogDate(date) + "\n");
  }
}

// The changelog names the version the program reports and the release
// date, in the form dpkg reads.
TEST(Packaging, TheChangelogEntryIsForThisVersionOnTheReleaseDate) {
  const testing::TempDir dir;
  const testing::ProgramRun version = testing::RunProgram(dir.path(), {"--version"}, "");
  ASSERT_EQ(version.exit_status, 0);
  ASSERT_TRUE(version.out.starts_with("zentharo ") && version.out.ends_with("\n"));
  const std::string program_version = version.out.substr(9, version.out.size() - 10);

  const std::vector<std::string> lines =
      Lines(testing::ReadBytes(kBinaryDir + "/changelog.Debian"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("zentharo (" + program_version + "-")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(") unstable; urgency=medium")) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(lines[2].starts_with("  * ")) << lines[2];
  EXPECT_EQ(lines[3], "");
  EXPECT_TRUE(lines[4].starts_with(" -- ")) << lines[4];
  EXPECT_TRUE(lines[4].ends_with(">  " + ChangelogDate(ZENTHARO_RELEASE_DATE))) << lines[4];
}

// The copyright file carries the copyright line and the terms of LICENSE,
// line for line, in the machine-readable form.
TEST(Packaging, TheCopyrightFileCarriesTheLicense) {
  const std::string license = testing::ReadBytes(kSourceDir + "/LICENSE");
  const std::vector<std::string> license_lines = Lines(license);
  std::string holder;
  std::vector<std::string> terms;
  for (const std::string& line : license_lines) {
    if (holder.empty() && line.starts_with("Copyright (c) ")) {
      holder = line.substr(14);
    } else if (!terms.empty() || line.starts_with("Permission ")) {
      terms.push_back(line);
    }
  }
  ASSERT_FALSE(holder.empty());
  ASSERT_FALSE(terms.empty());

  const std::vector<std::string> lines = Lines(testing::ReadBytes(kBinaryDir + "/copyright"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  std::string copyright;
  std::vector<std::string> license_text;
  bool in_license = false;
  for (const std::string& line : lines) {
    if (line.starts_with("Copyright: ")) copyright = line.substr(11);
    if (in_license && line.starts_with(" ")) {
      // A blank line would end the paragraph; an empty line of the text is " .".
      EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << "a blank line in the terms";
      license_text.push_back(line == " ." ? "" : line.substr(1));
    } else {
      in_license = line == "License: Expat";
    }
  }
  EXPECT_EQ(copyright, holder);
  EXPECT_EQ(license_text, terms);
}

// Both compressed files are gzip streams with no file name and no time in
// their header, as Debian wants, and unpack to the files they were made of.
TEST(Packaging, CompressedFilesCarryNoNameOrTime) {
  for (const char* name : {"zentharo.1", "changelog.Debian"}) {
    SCOPED_TRACE(name);
    const std::string plain = testing::ReadBytes(kBinaryDir + "/" + name);
    const std::string packed = testing::ReadBytes(kBinaryDir + "/" + name + ".gz");
    ASSERT_GE(packed.size(), 10u);
    EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08"));
    EXPECT_EQ(packed[3], 0) << "header flags (a name is flag 8)";
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << "time stamp";
    EXPECT_EQ(packed[8], 2) << "gzip -9";
    int status = -1;
    EXPECT_EQ(Output("gzip -dc '" + kBinaryDir + "/" + name + ".gz'", &status), plain);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace zentharo
