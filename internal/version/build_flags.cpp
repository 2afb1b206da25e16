// The hardening the compiler applied to the program's own code, kept as a
// string in the program file: a stripped static file keeps no other trace of
// it, and release-tools/verify-hardening.sh reads it back from each release
// file.
// The macros say what is in effect, not what was asked for (fortified calls,
// for one, need an optimised build).
#include <cstring>  // the C library's feature macros

#define DRP_STRINGIFY(x) #x
#define DRP_VALUE(x) DRP_STRINGIFY(x)

namespace version {
namespace {

#if defined(__ELF__)
// Kept by the linker although nothing refers to it.
[[gnu::used, gnu::retain]]
#else
[[gnu::used]]
#endif
const char kBuildFlags[] =
    "disaster-recovery-plugin hardening:"
#if defined(__SSP_STRONG__)
    " stack-protector-strong"
#endif
#if defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL > 0
    " fortify-source=" DRP_VALUE(__USE_FORTIFY_LEVEL)
#elif defined(__MINGW_FORTIFY_LEVEL) && __MINGW_FORTIFY_LEVEL > 0
    " fortify-source=" DRP_VALUE(__MINGW_FORTIFY_LEVEL)
#endif
#if defined(__CET__)
        " cf-protection"
#endif
    ;

}  // namespace
}  // namespace version
