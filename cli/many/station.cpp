/*
 * Keeps several controller updates going at once and tallies how they end. Scan starts a job for a
 * newly plugged controller, the job runs on its own thread, and Reap later moves its result into
 * the counts and the list of ended updates. Done turns true only after Reap has removed the
 * finished jobs, so both must be called repeatedly. The jobs' threads come back into the station
 * through NextLog, whose counters are guarded by a mutex.
 */
#include "cli/many/station.h"

#include <algorithm>
#include <cstddef>

#include "cli/many/log_names.h"
#include "cli/many/run_summary.h"
#include "cli/views/json_object.h"

namespace halvex {

// Matches on the failure's name, so renaming one where it is made, as in ControllerNotOpenable,
// would turn a skip into a failed update that uses up the count.
bool IsRefusal(const JobResult& result) {
  static const std::set<std::string> kRefusals = {"unsupported-type", "controller-silent",
                                                  "controller-not-openable"};
  return result.failure && kRefusals.contains(result.failure->name);
}

Station::Station(ControllerBuses& buses, ImageSnapshot& image, const Settings& settings,
                 Clock& clock, Console& console)
    : m_buses(buses), m_image(image), m_settings(settings), m_clock(clock), m_console(console) {
  MakeLogFolder(m_settings.logFolder);
  m_firstLogNumber = FirstFreeLogNumber(m_settings.logFolder);
  m_logNumber = m_firstLogNumber;
}

Station::~Station() {
  m_running.clear();  // joins them before anything they use goes
}

// Running updates hold a place in advance: with a count of 3, 1 updated and 2 running, nothing
// more is taken. If one of those ends as a refusal, its place opens again.
bool Station::Full() const {
  if (m_settings.count == 0) return false;
  return m_count.updated + m_count.failed + m_running.size() >= m_settings.count;
}

bool Station::Done() const {
  if (Busy()) return false;
  return m_closed ||
         (m_settings.count != 0 && m_count.updated + m_count.failed >= m_settings.count);
}

void Station::Scan() {
  const std::vector<FoundController> found = m_buses.Find(m_present);
  std::set<std::string> present;
  for (const FoundController& controller : found) {
    if (controller.known) present.insert(controller.device);
  }
  m_present = present;  // a controller that has gone is a new one when it comes back
  for (const FoundController& controller : found) {
    // A controller passed over here stays out of m_present, so a later scan can still take it once
    // a place opens.
    if (controller.known || m_closed || Full()) continue;
    // Marked before Take, so a controller that Take refuses is not told again at the next scan.
    m_present.insert(controller.device);
    Take(controller);
  }
}

// With rows 0 and 2 held, this gives 1.
size_t Station::FreeRow() const {
  size_t row = 0;
  while (std::find(m_rows.begin(), m_rows.end(), row) != m_rows.end()) ++row;
  return row;
}

void Station::Take(const FoundController& controller) {
  const size_t row = FreeRow();
  std::unique_ptr<ProgressView> view =
      m_settings.json ? MakeJsonProgressView(m_console, controller.device)
                      : MakeRowProgressView(m_console, m_settings.live, row, controller.device);
  if (controller.refusal) {
    view->ReportFailure(*controller.refusal);
    Tell({controller.device, {}, controller.refusal});
    return;
  }
  // The turn is drawn here, as the closure is made, not when the job's thread calls it. A refused
  // controller has returned already and draws none; an unserved turn would block all later ones.
  const auto log = [this, turn = m_turnsGiven++, device = controller.device](bool passed) {
    return NextLog(turn, passed, device);
  };
  m_running.push_back(std::make_unique<ControllerJob>(*controller.transport, controller.device, log,
                                                      m_settings.job, m_image.Bytes(), m_clock,
                                                      std::move(view)));
  m_rows.push_back(row);
}

// Blocks until the earlier turns are served. A failed probe must call this too: it passes the turn
// on and uses no number. Starting at number 5, turns 0, 1 and 2 with turn 1 failing get 5, nothing
// and 6.
std::string Station::NextLog(uint64_t turn, bool probePassed, const std::string& device) {
  std::unique_lock<std::mutex> lock(m_numbering);
  m_nextTurn.wait(lock, [&] { return m_turnsServed == turn; });
  ++m_turnsServed;
  // Each waiter waits for a different turn, so waking just one could wake the wrong one.
  m_nextTurn.notify_all();
  if (!probePassed) return {};
  return LogPathFor(m_settings.logFolder, std::to_string(m_logNumber++) + "-", device);
}

void Station::Reap() {
  for (size_t i = 0; i < m_running.size();) {
    if (!m_running[i]->Finished()) {
      ++i;
      continue;
    }
    // Fetched before the erase destroys the job. Both vectors then lose the same index, which
    // keeps rows paired with jobs, and i stays put because the next job has moved into it.
    const JobResult result = m_running[i]->Result();
    m_running.erase(m_running.begin() + static_cast<std::ptrdiff_t>(i));
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
    Tell(result);
  }
}

void Station::Tell(const JobResult& result) {
  m_ended.push_back(result);
  // Tested first, because a refusal also carries a failure and would otherwise count as failed.
  if (IsRefusal(result)) {
    ++m_count.skipped;
  } else if (result.failure) {
    ++m_count.failed;
  } else {
    ++m_count.updated;
  }
  if (m_settings.json) {
    m_console.Out(JsonObject()
                      .String("event", "count")
                      .String("device", result.device)
                      .String("outcome", result.failure ? result.failure->name : "completed")
                      .Number("updated", m_count.updated)
                      .Number("failed", m_count.failed)
                      .Number("skipped", m_count.skipped)
                      .Text());
    return;
  }
  if (IsRefusal(result)) m_console.Err(result.device + ": skipped, not updated");
  m_console.Out("Updated " + std::to_string(m_count.updated) + ", failed " +
                std::to_string(m_count.failed) + ", skipped " + std::to_string(m_count.skipped));
}

void Station::OnInterrupts(const Interrupts::Taken& taken) {
  for (const auto& job : m_running) {
    if (!job->Finished()) job->OnInterrupts(taken);
  }
}

}  // namespace halvex
