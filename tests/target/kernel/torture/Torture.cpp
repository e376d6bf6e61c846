#include "Torture.h"

#include "KernelTest.h"

extern "C" uint32_t tortureRound(const uint32_t patterns[13]);

namespace torture {

Result results[THREADS];

namespace {

constexpr uint32_t SPINS = 500;  // about 2000 cycles of live registers per round
uint32_t roundsWanted;
void (*whenDone)();
volatile uint32_t finishedThreads;

// Register n of thread t: distinct across threads and registers.
void makePatterns(uint32_t thread, uint32_t patterns[13]) {
  const uint32_t seed = 0x1F000000u * (thread + 1) + 0x00010000u;
  for (uint32_t n = 0; n < 12; n++) patterns[n] = seed ^ (n * 0x00010101u) ^ (n << 28);
  patterns[12] = patterns[0] + SPINS;
}

bool lastToFinish() {
  const int32_t sr = StartCritical();
  finishedThreads = finishedThreads + 1;
  const bool last = finishedThreads == THREADS;
  EndCritical(sr);
  return last;
}

void run(uint32_t thread) {
  uint32_t patterns[13];
  makePatterns(thread, patterns);
  for (uint32_t round = 0; round < roundsWanted; round++) {
    results[thread].corrupted = results[thread].corrupted | tortureRound(patterns);
    results[thread].rounds = round + 1;
  }
  if (lastToFinish()) whenDone();
  kt::yieldForever();
}

void thread0() { run(0); }
void thread1() { run(1); }
void thread2() { run(2); }

}  // namespace

void addThreads(uint32_t rounds, void (*done)()) {
  roundsWanted = rounds;
  whenDone = done;
  finishedThreads = 0;
  for (Result& r : results) {
    r.rounds = 0;
    r.corrupted = 0;
  }
  OS_AddThread(thread0, 128, 0);
  OS_AddThread(thread1, 128, 0);
  OS_AddThread(thread2, 128, 0);
}

}  // namespace torture

// Called by tortureRound with what R0-R12 held: seen = R8-R12, a pad word,
// R0-R7. R0 counted up to patterns[12]; R1-R12 kept patterns[1..12].
extern "C" uint32_t tortureMismatches(const uint32_t patterns[13], const uint32_t seen[14]) {
  uint32_t mask = 0;
  for (uint32_t n = 8; n <= 12; n++) mask |= (seen[n - 8] != patterns[n]) << n;
  mask |= (seen[6] != patterns[12]) << 0;
  for (uint32_t n = 1; n <= 7; n++) mask |= (seen[6 + n] != patterns[n]) << n;
  return mask;
}
