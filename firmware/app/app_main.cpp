// Entry point of the firmware, called by the start-up code once RAM is set up.
int main() {
  for (;;) {
  }
}
