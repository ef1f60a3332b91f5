#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "catalogue/crunodisc.h"
#include "catalogue/crunosidecar.h"
#include "disc/ccdaudio.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/irunolookupsource.h"

// What one look-up of the taking-in gave for a disc.
struct RUNOTakeInResult {
  enum class State { filled, waiting, failed };
  int id = 0;  // the job's id, as Look was given it
  State state = State::waiting;
  std::unique_ptr<CRUNODisc> disc;  // filled: the disc with the look-up's texts; else as it was given
  CRUNOSidecar::Entry facts;        // filled: the sidecar's facts of the match
  int candidates = 0;               // waiting: how many candidates the look-up gave (0: none)
  std::string note;                 // waiting or failed: why, in Japanese
};

// One disc for the look-up: the record as the drive gave it (its id, TOC and tracks), what the
// read found beside it (CD-Text, catalogue number), or a barcode to search by.
struct RUNOTakeInJob {
  int id = 0;
  std::unique_ptr<CRUNODisc> disc;
  RUNODiscInfo info;    // empty for a disc known by its barcode alone
  std::string barcode;  // set: the disc is looked up by it (its check digit verified already)
};

// The media id of a disc known by its barcode alone (taken in without a drive): the sidecar
// knows a disc by its media id and table of contents, so each such disc needs an id of its
// own, and this one cannot be taken for a freedb id.
std::string RUNOTakeInBarcodeMediaId(const std::string& digits);
// True for such an id: the disc has not been read from a drive yet.
bool RUNOTakeInIsBarcodeMediaId(std::string_view mediaId);

// The record of a disc as one read of the drive gives it: its media id (the freedb id in hex),
// its table of contents and one track per track of the disc with its length.
void RUNOTakeInDiscOf(const RUNODiscInfo& info, CRUNODisc& disc);

// The taking-in of discs one after another, off the caller's thread: a watcher thread polls the
// drive (CRUNOMediaWatch) every interval, reads each new medium (RUNOReadDisc) and hands the
// read to `onRead`, opening the tray after it when asked; a look-up thread takes the jobs given
// to Look in turn, asks the sources through the control as the disc dialog's fetch does
// (CRUNOCddbFetch, the CD-Text of the read included) and hands each result to `onLooked`. A
// disc is filled only by exactly one exact match (or by its own CD-Text, as the fetch takes it
// where the user's order asks it); several candidates, none, or a failure (the network down)
// leave it waiting with the reason. Both callbacks run on the worker threads.
//
// Stop (and the destructor) ends both threads: a look-up in progress is cancelled, a read of
// the drive is waited for.
class CRUNOTakeIn final {
 public:
  struct Callbacks {
    std::function<void(RUNODiscRead)> onRead;
    std::function<void(RUNOTakeInResult)> onLooked;
  };
  // `drive`: a device path or a disc image; empty: no drive, only barcodes are looked up.
  // `control`: set up already (client data, options); the look-up thread waits for it to be
  // ready and is then its only user.
  CRUNOTakeIn(std::string drive, std::unique_ptr<CRUNOCddbControl> control, std::chrono::milliseconds interval);
  ~CRUNOTakeIn();
  CRUNOTakeIn(const CRUNOTakeIn&) = delete;
  CRUNOTakeIn& operator=(const CRUNOTakeIn&) = delete;

  void Start(Callbacks callbacks);
  void Stop();
  // Queues a disc for the look-up thread.
  void Look(RUNOTakeInJob job);
  // Whether the tray opens after each read of a drive.
  void SetEjectAfterRead(bool eject) { m_bEject.store(eject); }

  // One look-up on the calling thread: the look-up thread's work for each job.
  static RUNOTakeInResult LookUp(CRUNOCddbControl& control, const std::string& drive, RUNOTakeInJob job);

 private:
  void Watch();
  void LookLoop();

  std::string m_strDrive;
  std::unique_ptr<CRUNOCddbControl> m_pControl;
  std::chrono::milliseconds m_interval;
  Callbacks m_callbacks;
  std::atomic<bool> m_bEject{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bLookerDone{true};
  std::mutex m_mutex;  // guards m_jobs and the waits on m_wake
  std::condition_variable m_wake;
  std::deque<RUNOTakeInJob> m_jobs;
  std::thread m_watcher;
  std::thread m_looker;
};
