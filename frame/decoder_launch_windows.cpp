#include "decoder_launch_windows.h"

#include <iterator>
#include <vector>

#include "frame_builder.h"

namespace {

constexpr DWORD kLongestPath = 32768;  // Windows' limit for a path, in characters
constexpr LONGLONG kTicksPerSecond = 10000000;  // job times count 100 ns ticks
constexpr DWORD kJobLimits = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                             JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                             JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
constexpr DWORD kEveryUiRestriction =
    JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
    JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
    JOB_OBJECT_UILIMIT_DISPLAYSETTINGS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
    JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_EXITWINDOWS;
// Set when the process is made: none of these stops the C runtime or
// FreeImage from loading. The decoder itself gives up dynamic code and the
// window manager once FreeImage is in.
constexpr DWORD64 kCreationMitigations =
    PROCESS_CREATION_MITIGATION_POLICY_STRICT_HANDLE_CHECKS_ALWAYS_ON |
    PROCESS_CREATION_MITIGATION_POLICY_EXTENSION_POINT_DISABLE_ALWAYS_ON |
    PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_REMOTE_ALWAYS_ON |
    PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_LOW_LABEL_ALWAYS_ON;
constexpr DWORD kNoChildProcesses = PROCESS_CREATION_CHILD_PROCESS_RESTRICTED;
constexpr DWORD kAttributeCount = 3;  // handle list, mitigations, child processes
// No console of its own nor the tool's: the tool's Ctrl+C is the tool's to
// act on; the decoder is ended through its job.
constexpr DWORD kCreationFlags = CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                                 DETACHED_PROCESS;

// Closes a handle when it goes out of scope.
struct OwnedHandle {
  HANDLE handle = nullptr;
  OwnedHandle() = default;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
};

// The tool's own token without its privileges (all but the one that lets
// a path be traversed, which CreateRestrictedToken always keeps) and at low
// integrity, so that the decoder can write nowhere a medium process owns.
bool MakeDecoderToken(OwnedHandle& token) {
  OwnedHandle own;
  if (OpenProcessToken(GetCurrentProcess(),
                       TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT,
                       &own.handle) == FALSE ||
      CreateRestrictedToken(own.handle, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                            &token.handle) == FALSE) {
    return false;
  }
  SID_IDENTIFIER_AUTHORITY label_authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID low = nullptr;
  if (AllocateAndInitializeSid(&label_authority, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0,
                               0, &low) == FALSE) {
    return false;
  }
  TOKEN_MANDATORY_LABEL label = {};
  label.Label.Sid = low;
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  const BOOL lowered = SetTokenInformation(token.handle, TokenIntegrityLevel, &label,
                                           static_cast<DWORD>(sizeof(label) + GetLengthSid(low)));
  FreeSid(low);
  return lowered != FALSE;
}

// The attributes the decoder is made with; their values must outlive it.
struct DecoderAttributes {
  std::vector<unsigned char> storage;
  HANDLE inherited[3] = {};
  DWORD64 mitigations = kCreationMitigations;
  DWORD child_processes = kNoChildProcesses;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  DecoderAttributes() = default;
  DecoderAttributes(const DecoderAttributes&) = delete;
  DecoderAttributes& operator=(const DecoderAttributes&) = delete;
  ~DecoderAttributes() {
    if (list != nullptr) {
      DeleteProcThreadAttributeList(list);
    }
  }
};

bool MakeAttributes(const DecoderCommand& command, HANDLE nowhere, DecoderAttributes& attributes) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, kAttributeCount, 0, &size);
  attributes.storage.resize(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.data());
  if (InitializeProcThreadAttributeList(list, kAttributeCount, 0, &size) == FALSE) {
    return false;
  }
  attributes.list = list;
  attributes.inherited[0] = command.picture;
  attributes.inherited[1] = command.section;
  attributes.inherited[2] = nowhere;
  return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   attributes.inherited, sizeof(attributes.inherited), nullptr,
                                   nullptr) != FALSE &&
         UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY,
                                   &attributes.mitigations, sizeof(attributes.mitigations),
                                   nullptr, nullptr) != FALSE &&
         UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_CHILD_PROCESS_POLICY,
                                   &attributes.child_processes,
                                   sizeof(attributes.child_processes), nullptr, nullptr) != FALSE;
}

// The null device, inheritable, for the decoder's standard handles.
HANDLE OpenNowhere() {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inheritable, OPEN_EXISTING, 0, nullptr);
}

// A process made suspended that joins the job, or is ended at once.
bool JoinOrEnd(HANDLE job, PROCESS_INFORMATION& started) {
  if (AssignProcessToJobObject(job, started.hProcess) != FALSE &&
      ResumeThread(started.hThread) != static_cast<DWORD>(-1)) {
    return true;
  }
  TerminateProcess(started.hProcess, UnconfinedExitCode());
  WaitForSingleObject(started.hProcess, kDecoderEndWaitMilliseconds);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  started = PROCESS_INFORMATION{};
  return false;
}

}  // namespace

std::wstring DecoderProgramBesideTool() {
  std::wstring path(kLongestPath, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), kLongestPath);
  if (length == 0 || length >= kLongestPath) {
    return std::wstring();
  }
  path.resize(length);
  const std::size_t folder_end = path.find_last_of(L"\\/");
  if (folder_end == std::wstring::npos) {
    return std::wstring();
  }
  return path.substr(0, folder_end + 1) + kDecoderProgramName;
}

HANDLE MakeDecoderJob(const DecoderLimits& bounds) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = kJobLimits;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
      static_cast<LONGLONG>(bounds.cpu_seconds) * kTicksPerSecond;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(bounds.memory_bytes);
  JOBOBJECT_BASIC_UI_RESTRICTIONS interface_limits = {kEveryUiRestriction};
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) ==
          FALSE ||
      SetInformationJobObject(job, JobObjectBasicUIRestrictions, &interface_limits,
                              sizeof(interface_limits)) == FALSE) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

bool LaunchDecoder(const std::wstring& program, const DecoderCommand& command, HANDLE job,
                   PROCESS_INFORMATION& started) {
  OwnedHandle token;
  OwnedHandle nowhere;
  nowhere.handle = OpenNowhere();
  DecoderAttributes attributes;
  if (program.empty() || nowhere.handle == INVALID_HANDLE_VALUE || !MakeDecoderToken(token) ||
      !MakeAttributes(command, nowhere.handle, attributes)) {
    return false;
  }
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nowhere.handle;
  startup.StartupInfo.hStdOutput = nowhere.handle;
  startup.StartupInfo.hStdError = nowhere.handle;
  startup.lpAttributeList = attributes.list;
  std::wstring line = DecoderCommandLine(program, command);
  // Its own folder as its current one, so that it holds no handle to the
  // tool's. The program by its full path: never searched for.
  const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
  if (CreateProcessAsUserW(token.handle, program.c_str(), line.data(), nullptr, nullptr, TRUE,
                           kCreationFlags, nullptr, folder.empty() ? nullptr : folder.c_str(),
                           &startup.StartupInfo, &started) == FALSE) {
    started = PROCESS_INFORMATION{};
    return false;
  }
  return JoinOrEnd(job, started);
}
