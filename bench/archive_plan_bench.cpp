// Packing an archive set of 1,000,000 files: how long the plan takes and how
// much of each disc it leaves free. Sizes spread over orders of magnitude
// (a few hundred bytes to tens of megabytes), as in a collection of documents,
// photos and recordings, in folders of a few hundred files.
//
// Usage: qvr_archive_plan_bench [FILES] [MEDIUM]   (default 1000000 bd-r)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "qvr/archive/set_plan.h"

int main(int argc, char** argv) {
  using namespace qvr::archive;
  const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 1000000;
  const std::optional<MediumSize> medium = ParseMedium(argc > 2 ? argv[2] : "bd-r");
  if (!medium) return 2;
  SetSources sources;
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> unit(0, 1);
  uint64_t bytes = 0;
  for (std::size_t i = 0; i < files; ++i) {
    if (i % 300 == 0) {
      const std::string folder = "archive/year " + std::to_string(1990 + i / 30000) + "/folder " + std::to_string(i / 300);
      if (i % 30000 == 0) sources.folders.push_back("archive/year " + std::to_string(1990 + i / 30000));
      sources.folders.push_back(folder);
    }
    const auto size = static_cast<uint64_t>(std::pow(2.0, 8 + 17 * unit(random)));  // 256 B .. 32 MiB
    const std::string path = sources.folders.back() + "/IMG_" + std::to_string(i) + ".jpg";
    sources.files.push_back({path, "/data/" + path, size, 1600000000, 0, 0});
    bytes += size;
  }
  sources.folders.insert(sources.folders.begin(), "archive");

  const auto start = std::chrono::steady_clock::now();
  SetPlan plan;
  std::string error;
  if (PlanSet(std::move(sources), {"Bench", medium->sectors, false}, plan, &error) != PlanOutcome::Planned) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double worst = 0, sum = 0;
  uint64_t folders = 0;
  for (std::size_t d = 0; d + 1 < plan.discs.size(); ++d) {
    const double waste = 100.0 * plan.Waste(d) / plan.capacity;
    worst = std::max(worst, waste);
    sum += waste;
    folders += plan.discs[d].folders.size();
  }
  const std::size_t full = plan.discs.size() > 1 ? plan.discs.size() - 1 : 1;
  std::printf("files: %zu (%.1f GB) on %s (%u sectors)\n", files, bytes / 1e9, medium->name.c_str(), medium->sectors);
  std::printf("plan: %.2f s, %zu discs\n", seconds, plan.discs.size());
  std::printf("free space on every disc but the last: worst %.3f%%, mean %.3f%%; last disc %.1f%% free\n", worst,
              sum / static_cast<double>(full), 100.0 * plan.Waste(plan.discs.size() - 1) / plan.capacity);
  std::printf("folders per disc (mean): %.0f of %zu\n", static_cast<double>(folders) / static_cast<double>(full),
              plan.folders.size());
  return seconds < 5 && worst < 1 ? 0 : 1;
}
