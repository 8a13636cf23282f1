// Runs the built program as cmd or PowerShell would: with CreateProcessW,
// its standard streams on pipes or files. Windows has no terminal of the
// POSIX kind, no signals to send and no wrapper such as strace, so setups
// that ask for them are refused.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "test_support.h"

namespace zentharo::testing {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

// One argument quoted as the C runtime splits a command line: inside
// quotes, backslashes are literal except before a quote, where each is
// doubled and the quote escaped.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// A pipe whose end for the program is inherited and whose end for the
// test is not.
void MakePipe(HANDLE* read, HANDLE* write, bool program_reads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!::CreatePipe(read, write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(program_reads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
}

HANDLE OpenInherited(const std::string& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE handle = ::CreateFileW(
      Wide(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

void Close(HANDLE* handle) {
  if (*handle != nullptr && *handle != INVALID_HANDLE_VALUE) ::CloseHandle(*handle);
  *handle = nullptr;
}

}  // namespace

ProgramRun RunProgramWith(const std::string& dir, const ProgramSetup& setup,
                          const std::function<void(const std::string&, int)>& watch) {
  if (!setup.wrapper.empty() || setup.ignored_signal != 0) {
    throw std::runtime_error("Windows has no wrapper or ignored signal to start the program with");
  }
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  HANDLE err_read = nullptr, err_write = nullptr;
  if (setup.input_path.empty()) {
    MakePipe(&in_read, &in_write, true);
  } else {
    in_read = OpenInherited(setup.input_path, false);
  }
  if (setup.output_path.empty()) {
    MakePipe(&out_read, &out_write, false);
  } else {
    out_write = OpenInherited(setup.output_path, true);
  }
  MakePipe(&err_read, &err_write, false);

  std::wstring command_line = Quoted(Wide(setup.program.empty() ? ProgramPath() : setup.program.c_str()));
  for (const std::string& argument : setup.arguments) command_line += L" " + Quoted(Wide(argument));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // A closed stream is started with no handle at all.
  startup.hStdInput = setup.input_closed ? nullptr : in_read;
  startup.hStdOutput = setup.output_closed ? nullptr : out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process = {};
  const std::wstring folder = Wide(dir);
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  Close(&in_read);
  Close(&out_write);
  Close(&err_write);

  // The input, the output and the errors each on a thread of their own, so
  // that no pipe fills up; the late input waits for the output's hang-up.
  ProgramRun run;
  std::mutex hang_up_mutex;
  std::condition_variable hung_up_signal;
  bool hung_up = setup.hang_up_after.empty();
  std::thread feeder([&] {
    if (in_write == nullptr) return;
    auto feed = [&](const std::string& bytes) {
      DWORD written = 0;
      for (std::size_t at = 0; at < bytes.size(); at += written) {
        if (!::WriteFile(in_write, bytes.data() + at, static_cast<DWORD>(bytes.size() - at),
                         &written, nullptr)) {
          return false;
        }
      }
      return true;
    };
    if (feed(setup.input) && !setup.hang_up_after.empty()) {
      std::unique_lock<std::mutex> lock(hang_up_mutex);
      hung_up_signal.wait(lock, [&] { return hung_up; });
      lock.unlock();
      feed(setup.late_input);
    }
    Close(&in_write);
  });
  std::thread errors([&] {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(err_read, buffer, sizeof buffer, &n, nullptr) && n > 0)
      run.err.append(buffer, n);
  });
  if (out_read != nullptr) {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      run.out.append(buffer, n);
      if (watch) watch(run.out, static_cast<int>(process.dwProcessId));
      if (!hung_up && run.out.find(setup.hang_up_after) != std::string::npos) break;
    }
    Close(&out_read);
  }
  {
    const std::lock_guard<std::mutex> lock(hang_up_mutex);
    hung_up = true;
  }
  hung_up_signal.notify_all();
  feeder.join();
  errors.join();
  Close(&err_read);

  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  run.exit_status = static_cast<int>(code);
  return run;
}



}  // namespace zentharo::testing
