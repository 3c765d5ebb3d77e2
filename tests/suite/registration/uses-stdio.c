/* Built as C and as C++ by registration.search-paths.*: a stray stdio.h on
   the compiler's search paths would be taken before the system's. */
#include <stdio.h>

int main(void)
{
    return puts("built") < 0;
}
