#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/console/console.h"
#include "cli/image/image_snapshot.h"
#include "cli/many/controller_buses.h"
#include "cli/many/controller_job.h"

namespace halvex {

// Updates each controller as it is plugged in, side by side with those already running. A
// controller is updated once per plug: while it stays plugged it is not taken again, and once
// it has gone its next plug is a new one. Each update writes a log of its own, numbered from
// 1, or after the highest number of the logs already in the folder: a controller turned away
// before its update takes no number, and one whose log could not be created keeps its number.
class Station {
 public:
  struct Settings {
    JobSettings job;
    std::string logFolder;  // empty: the current folder
    uint32_t count = 0;     // the updates to make (updated or failed); 0 for no end
    bool json = false;
    bool live = false;  // status lines on a terminal
  };
  struct Count {
    uint32_t updated = 0;  // updated and every block compared and matched
    uint32_t failed = 0;   // an update was attempted and did not end so
    uint32_t skipped = 0;  // refused before anything was written: wrong type, silent, no access
  };

  // Each update reads `image`'s bytes through a file object of its own.
  Station(ControllerBuses& buses, ImageSnapshot& image, const Settings& settings, Clock& clock,
          Console& console);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Takes the controllers plugged in since the last scan and forgets those that have gone.
  // No new one is taken once Close() was called or the count is reached.
  void Scan();
  // Takes the updates that ended into the count, telling each and the count.
  void Reap();
  void OnInterrupts(const Interrupts::Taken& taken);
  // Takes no more controllers.
  void Close() { m_closed = true; }

  bool Busy() const { return !m_running.empty(); }
  // Whether the station has nothing more to do: closed or its count reached, and idle.
  bool Done() const;
  const Count& Counted() const { return m_count; }
  // The number of the first log this station writes.
  uint32_t FirstLogNumber() const { return m_firstLogNumber; }
  // Every update that ended, in the order they ended; skipped controllers too.
  const std::vector<JobResult>& Ended() const { return m_ended; }

 private:
  void Take(const FoundController& controller);
  void Tell(const JobResult& result);
  bool Full() const;
  // The first status line that no running update holds.
  size_t FreeRow() const;

  ControllerBuses& m_buses;
  ImageSnapshot& m_image;
  const Settings m_settings;
  Clock& m_clock;
  Console& m_console;
  std::set<std::string> m_present;  // taken during its current plug
  std::vector<std::unique_ptr<ControllerJob>> m_running;
  std::vector<size_t> m_rows;  // each running update's status line
  std::vector<JobResult> m_ended;
  Count m_count;
  uint32_t m_firstLogNumber;
  // The updates' threads take the log numbers in the order the controllers were taken, each
  // once its probe has ended; a controller turned away takes none.
  std::string NextLog(uint64_t turn, bool probePassed, const std::string& device);
  std::mutex m_numbering;
  std::condition_variable m_nextTurn;
  uint64_t m_turnsGiven = 0;   // on the main thread, as controllers are taken
  uint64_t m_turnsServed = 0;  // under m_numbering
  uint32_t m_logNumber;        // the next log's, under m_numbering
  bool m_closed = false;
};

// Whether a result is a controller refused before anything was written to it: one that the
// station skips.
bool IsRefusal(const JobResult& result);

}  // namespace halvex
