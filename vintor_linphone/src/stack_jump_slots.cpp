/*
 * Redirects calls between shared libraries by overwriting the addresses in their jump slots.
 * `redirectStackCalls` goes through the loaded libraries, keeps those `isNamed` accepts and adds
 * up what `redirect` changed in each, carrying its arguments and the sum in a `Request`.
 * `redirect` goes from the program headers to the dynamic section and from there to the
 * relocation, symbol and name tables, each step giving the addresses for the next. A library
 * loaded after the call is not touched.
 */
#include "stack_jump_slots.h"

#include <cstddef>
#include <cstring>

#if defined(__linux__)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vintor {

namespace {

#if defined(__linux__)

#if defined(__x86_64__)
constexpr unsigned kJumpSlot = R_X86_64_JUMP_SLOT;
#elif defined(__aarch64__)
constexpr unsigned kJumpSlot = R_AARCH64_JUMP_SLOT;
#else
// Matches no supported processor; `redirect` sees the 0 and leaves before changing anything.
constexpr unsigned kJumpSlot = 0;
#endif

// The initializer lists do not own their arrays, so a `Request` must not outlive the call whose
// arguments it refers to.
struct Request
{
    std::initializer_list<const char *> libraries;
    std::initializer_list<StackCallReplacement> replacements;
    int redirected = 0;
};

bool isNamed(const char *path, std::initializer_list<const char *> libraries)
{
    // Only the part after the last slash counts, and only its beginning:
    // "/usr/lib/libbellesip.so.1" matches "libbellesip.so", whatever version follows.
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    for (const char *prefix : libraries) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

/// Points one library's calls of the replaced functions (its jump slots, bound when it was
/// loaded) at their replacements. The slots sit in memory made read-only after loading (RELRO):
/// their page is writable only while it is changed.
int redirect(const dl_phdr_info &library, std::initializer_list<StackCallReplacement> replacements)
{
    const ElfW(Addr) base = library.dlpi_addr;
    const ElfW(Dyn) *dynamic = nullptr;
    ElfW(Addr) relroStart = 0;
    ElfW(Addr) relroEnd = 0;
    for (int i = 0; i < library.dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = library.dlpi_phdr[i];
        if (segment.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn) *>(base + segment.p_vaddr);
        if (segment.p_type == PT_GNU_RELRO) {
            relroStart = base + segment.p_vaddr;
            relroEnd = relroStart + segment.p_memsz;
        }
    }
    if (!dynamic)
        return 0;
    // The loader turns these entries into addresses as it loads the library; an entry still
    // an offset is made one here.
    auto address = [base](ElfW(Addr) value) { return value < base ? base + value : value; };
    const ElfW(Rela) *relocations = nullptr;
    std::size_t relocationsSize = 0;
    const ElfW(Sym) *symbols = nullptr;
    const char *names = nullptr;
    bool rela = false;
    // The entries come in no fixed order, so all are gathered up to DT_NULL before any is used.
    for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_JMPREL:
            relocations = reinterpret_cast<const ElfW(Rela) *>(address(entry->d_un.d_ptr));
            break;
        case DT_PLTRELSZ:
            relocationsSize = entry->d_un.d_val;
            break;
        case DT_PLTREL:
            rela = entry->d_un.d_val == DT_RELA;
            break;
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym) *>(address(entry->d_un.d_ptr));
            break;
        case DT_STRTAB:
            names = reinterpret_cast<const char *>(address(entry->d_un.d_ptr));
            break;
        default:
            break;
        }
    }
    // The loop below reads entries of the Rela form only; a table of the shorter Rel form would be
    // read at the wrong offsets.
    if (!relocations || !symbols || !names || !rela || kJumpSlot == 0)
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    int redirected = 0;
    // DT_PLTRELSZ is in bytes: with 24-byte entries, 240 bytes make 10 relocations.
    const std::size_t count = relocationsSize / sizeof(ElfW(Rela));
    for (std::size_t i = 0; i < count; ++i) {
        const ElfW(Rela) &relocation = relocations[i];
        if (ELF64_R_TYPE(relocation.r_info) != kJumpSlot)
            continue;
        // The relocation gives a symbol index, the symbol an offset into the string table, and the
        // name is there.
        const char *name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
        for (const StackCallReplacement &replacement : replacements) {
            if (std::strcmp(name, replacement.name) != 0)
                continue;
            auto *slot = reinterpret_cast<void **>(base + relocation.r_offset);
            const auto slotAddress = reinterpret_cast<ElfW(Addr)>(slot);
            // mprotect needs a page boundary: with pages of 4096 bytes, a slot at 0x5678 is in the
            // page at 0x5000.
            auto *page = reinterpret_cast<void *>(slotAddress & ~ElfW(Addr)(pageSize - 1));
            const bool readOnly = slotAddress >= relroStart && slotAddress < relroEnd;
            // If the page cannot be made writable, the slot keeps its function and is not counted.
            if (readOnly && ::mprotect(page, std::size_t(pageSize), PROT_READ | PROT_WRITE) != 0)
                continue;
            *slot = replacement.function;
            if (readOnly)
                ::mprotect(page, std::size_t(pageSize), PROT_READ);
            // Counts slots, not places in the code: many calls of one function through the same
            // slot add 1.
            ++redirected;
        }
    }
    return redirected;
}

#endif

} // namespace

int redirectStackCalls(std::initializer_list<const char *> libraries,
                       std::initializer_list<StackCallReplacement> replacements)
{
#if defined(__linux__)
    Request request{libraries, replacements};
    ::dl_iterate_phdr(
        [](dl_phdr_info *library, std::size_t, void *data) -> int {
            auto &request = *static_cast<Request *>(data);
            if (library->dlpi_name && isNamed(library->dlpi_name, request.libraries))
                request.redirected += redirect(*library, request.replacements);
            // Zero makes dl_iterate_phdr go on to the next library; any other value would end the
            // walk.
            return 0;
        },
        &request);
    return request.redirected;
#else
    (void)libraries;
    (void)replacements;
    return 0;
#endif
}

} // namespace vintor
