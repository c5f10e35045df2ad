// A tiny optional library for the Library test.
extern "C" __attribute__((visibility("default"))) int tvk_test_answer() { return 42; }
