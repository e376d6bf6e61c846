// The four kinds of work that embedded CPU benchmarks mix (CoreMark among
// them), written for this board's measurements: a linked list searched,
// reversed and re-sorted by merging; small integer matrices multiplied and
// folded; a state machine scanning text for numbers; a bitwise CRC-16 over
// every result. Each iteration feeds the CRC of the one before into its data,
// so no part can be computed once and reused.
#include <cstdint>

#include "BenchFinish.h"

namespace {

constexpr unsigned kIterations = 17600;

// --- Linked list ---
struct Node {
  Node* next;
  int16_t key;
  int16_t value;
};
constexpr unsigned kNodes = 48;
Node nodes[kNodes];

[[gnu::noinline]] Node* build_list(uint16_t seed) {
  for (unsigned i = 0; i < kNodes; ++i) {
    nodes[i].next = i + 1 < kNodes ? &nodes[i + 1] : nullptr;
    nodes[i].key = int16_t((i * 37u + seed) & 0xFF);
    nodes[i].value = int16_t(i ^ seed);
  }
  return &nodes[0];
}

[[gnu::noinline]] Node* reverse(Node* head) {
  Node* done = nullptr;
  while (head) {
    Node* next = head->next;
    head->next = done;
    done = head;
    head = next;
  }
  return done;
}

[[gnu::noinline]] const Node* find(const Node* head, int16_t key) {
  for (; head; head = head->next)
    if (head->key == key) return head;
  return nullptr;
}

// Bottom-up merge sort of the list by key, as list benchmarks do it.
[[gnu::noinline]] Node* sort(Node* head) {
  for (unsigned width = 1;; width *= 2) {
    Node* p = head;
    Node* tail = nullptr;
    head = nullptr;
    unsigned merges = 0;
    while (p) {
      ++merges;
      Node* q = p;
      unsigned p_size = 0;
      for (unsigned i = 0; i < width && q; ++i, q = q->next) ++p_size;
      unsigned q_size = width;
      while (p_size > 0 || (q_size > 0 && q)) {
        Node* e;
        if (p_size == 0) {
          e = q, q = q->next, --q_size;
        } else if (q_size == 0 || !q || p->key <= q->key) {
          e = p, p = p->next, --p_size;
        } else {
          e = q, q = q->next, --q_size;
        }
        (tail ? tail->next : head) = e;
        tail = e;
      }
      p = q;
    }
    tail->next = nullptr;
    if (merges <= 1) return head;
  }
}

uint16_t list_work(uint16_t seed) {
  Node* list = reverse(build_list(seed));
  uint16_t found = 0;
  for (int16_t key = 0; key < 64; key += 5)
    if (const Node* n = find(list, int16_t(key + (seed & 7)))) found = uint16_t(found + n->value);
  list = sort(list);
  return uint16_t(found ^ list->key ^ (list->next->value << 4));
}

// --- Matrices ---
constexpr unsigned kSize = 8;
int16_t a[kSize][kSize], b[kSize][kSize];
int32_t product[kSize][kSize];

[[gnu::noinline]] void multiply() {
  for (unsigned i = 0; i < kSize; ++i)
    for (unsigned j = 0; j < kSize; ++j) {
      int32_t sum = 0;
      for (unsigned k = 0; k < kSize; ++k) sum += int32_t(a[i][k]) * b[k][j];
      product[i][j] = sum;
    }
}

uint16_t matrix_work(uint16_t seed) {
  for (unsigned i = 0; i < kSize; ++i)
    for (unsigned j = 0; j < kSize; ++j) {
      a[i][j] = int16_t((i * kSize + j + seed) & 0x3F) - 32;
      b[i][j] = int16_t(((i + 3) * (j + 1) ^ seed) & 0x1F);
    }
  multiply();
  int32_t folded = 0;
  for (unsigned i = 0; i < kSize; ++i)
    for (unsigned j = 0; j < kSize; ++j) folded = (folded << 1) ^ (product[i][j] >> 2) ^ (folded >> 15);
  return uint16_t(folded);
}

// --- State machine: counts integers, decimals and malformed tokens ---
enum class Scan : uint8_t { Start, Sign, Integer, Point, Fraction, Bad };
char text[160];

[[gnu::noinline]] uint16_t scan(const char* p) {
  uint16_t integers = 0, decimals = 0, bad = 0;
  Scan state = Scan::Start;
  for (;; ++p) {
    const char c = *p;
    if (c == ',' || c == 0) {
      if (state == Scan::Integer) ++integers;
      else if (state == Scan::Fraction) ++decimals;
      else if (state != Scan::Start) ++bad;
      state = Scan::Start;
      if (c == 0) break;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
      case Scan::Start: state = digit ? Scan::Integer : (c == '-' || c == '+') ? Scan::Sign : Scan::Bad; break;
      case Scan::Sign: state = digit ? Scan::Integer : Scan::Bad; break;
      case Scan::Integer: state = digit ? Scan::Integer : c == '.' ? Scan::Point : Scan::Bad; break;
      case Scan::Point: state = digit ? Scan::Fraction : Scan::Bad; break;
      case Scan::Fraction: state = digit ? Scan::Fraction : Scan::Bad; break;
      case Scan::Bad: break;
    }
  }
  return uint16_t(integers | decimals << 5 | bad << 10);
}

uint16_t state_work(uint16_t seed) {
  static const char kPieces[][6] = {"5012", "-3.25", "+17", "x9", "8.", "0.5", "1e3", "-"};
  unsigned at = 0;
  for (unsigned i = 0; at + 8 < sizeof text; ++i) {
    const char* piece = kPieces[(i + seed) & 7];
    while (*piece) text[at++] = *piece++;
    text[at++] = ',';
  }
  text[at - 1] = 0;
  return scan(text);
}

// --- CRC-16 (CCITT polynomial, bit by bit) ---
[[gnu::noinline]] uint16_t crc16(uint16_t crc, uint16_t value) {
  for (unsigned byte = 0; byte < 2; ++byte, value >>= 8) {
    crc ^= uint16_t((value & 0xFF) << 8);
    for (unsigned bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

volatile uint16_t result;

}  // namespace

int main() {
  uint16_t crc = 0xFFFF;
  for (unsigned i = 0; i < kIterations; ++i) {
    crc = crc16(crc, list_work(crc));
    crc = crc16(crc, matrix_work(crc));
    crc = crc16(crc, state_work(crc));
  }
  result = crc;
  bench_finish();
}
