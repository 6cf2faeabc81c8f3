// Any bytes as a single-tag index: opening reads the directory and tag headers, a check walks
// every page, and walks from either end and seeks decode pages one by one. A damaged file may
// only end in a StoreError; a walk that went round, a crash or memory without bound is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "store/cdx_tag.h"
#include "store/errors.h"

namespace {

// A walk is bounded by the pages of the file: more steps than keys a file that size can hold
// means the tag's own checks let a cycle through.
void walk(store::CdxTag& tag, bool forward, std::size_t fileSize) {
    const std::size_t bound = fileSize + 16;
    store::KeyEntry e;
    std::size_t steps = 0;
    for (bool more = forward ? tag.first(e) : tag.last(e); more; more = forward ? tag.next(e) : tag.prior(e))
        if (++steps > bound) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("FUZZ.cdx", data, size);
    for (char pad : {' ', '\0'}) {
        try {
            auto tag = store::CdxTag::open(file, false, pad);
            try {
                tag->verify();
            } catch (const store::StoreError&) {
            }
            try {
                walk(*tag, true, size);
            } catch (const store::StoreError&) {
            }
            try {
                walk(*tag, false, size);
            } catch (const store::StoreError&) {
            }
            store::KeyEntry e;
            std::string key(static_cast<std::size_t>(tag->keyLength()), 'M');
            if (tag->seek(key, 0, e)) tag->next(e);
            if (tag->seek("A", 0, e)) tag->prior(e);
        } catch (const store::StoreError&) {
        }
    }
    return 0;
}
