/*
 * Included in every source of an unoptimised build by check-plain-builds:
 * a C library that warns when _FORTIFY_SOURCE is defined without the
 * optimiser, which it needs to know object sizes. This one's headers say
 * nothing of it, so the warning is given here, and under -Werror a
 * definition that reaches an unoptimised source fails the build.
 */
#if defined _FORTIFY_SOURCE && !defined __OPTIMIZE__
#warning _FORTIFY_SOURCE is defined in an unoptimised build
#endif
