// A program for the suite's own readers to read: it takes puts from the C
// library and nothing else of note; its build gives it its binding.
#include <cstdio>

int main()
{
    return std::puts("fixture") < 0 ? 1 : 0;
}
