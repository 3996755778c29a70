// App's entry compiled as a plain function of the test program, beside the test's own main.
#define main vintorAppEntry
#include "../../main.cpp"
