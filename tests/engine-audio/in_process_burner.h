#pragma once
// An audio burner in the test's own process on the virtual recorder's ASPI
// library (libwnaspi32.so of the build's program folder), and a wait for the
// end of its job.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qvr/audio/cue_burner.h"

namespace qvr::audio::test {

// The build's program folder: QVR_BIN_DIR, or bin/ beside the tests folder.
inline std::string BinDir() {
  if (const char* dir = std::getenv("QVR_BIN_DIR"); dir && *dir) return dir;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (exe.parent_path().parent_path() / "bin").string();
}

struct InProcess {
  AspiLayer layer{AspiLayer::Environment{
      [] { return std::vector<qvr::platform::OpticalDrive>{}; }, qvr::platform::RealSystemCalls(),
      [](qvr::platform::AspiLibrary& library, const std::string&) -> std::optional<AspiLayer::EntryPoints> {
        if (!library.LoadFrom({BinDir() + "/libwnaspi32.so"})) return std::nullopt;
        return AspiLayer::EntryPoints{library.support_info(), library.send_command()};
      }}};
  TCueBurner burner{layer};
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> done;

  // Selects the first drive and compiles one audio track with a 2 s pregap per file.
  bool Start(const std::vector<std::string>& files, TWriteMethod method = TWriteMethod::wmDAO) {
    burner.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 100))); };
    burner.OnWriteDone = [this](TCueBurner&, const std::string& error) {
      std::lock_guard lock(mutex);
      done.push_back(error);
      cv.notify_all();
    };
    if (!burner.InitializeASPI(false, "") || burner.Devices().empty()) return false;
    burner.SelectDevice(burner.Devices()[0]);
    burner.WriteMethod = method;
    for (const std::string& f : files) {
      if (!burner.AddFile(f, kFileWave)) return false;
      burner.AddTrack(TTrackType::ttAudio);
      burner.AddIndex(0, 0, 0);
      burner.SetPregap(150);
    }
    return true;
  }
  // The job's final text ("" on success) once it has ended.
  std::string Wait() {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return !done.empty(); }));
    std::string text = done.empty() ? "(no end)" : done.back();
    lock.unlock();
    burner.WaitForJob();
    return text;
  }
};

}  // namespace qvr::audio::test
