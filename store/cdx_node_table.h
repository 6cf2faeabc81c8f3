#pragma once
// The decoded pages of one tag, found by page number (file offset / 512). A lookup is one array
// access: each change and each seek looks up a page per level of the tree, and a hash map's
// chain walk costs a cache miss or two more each time. The slots cost 8 bytes per page of the
// file (640 KB for an index of 40 MB); a list of the slots in use keeps dropping everything
// cheap when another station changed the file.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "store/cdx_page.h"

namespace store::cdx {

class NodeTable {
public:
    Node* find(std::uint32_t offset) const {
        std::size_t i = offset / kPageSize;
        return i < slots_.size() ? slots_[i].get() : nullptr;
    }

    // Keeps node for its offset; a node held there before is destroyed.
    Node* put(std::unique_ptr<Node> node) {
        std::size_t i = node->offset / kPageSize;
        if (i >= slots_.size()) {
            std::size_t size = std::max(i + 1, slots_.size() + slots_.size() / 2);
            slots_.resize(size);
            listed_.resize(size);
        }
        if (!listed_[i]) {
            listed_[i] = true;
            used_.push_back(static_cast<std::uint32_t>(i));
        }
        slots_[i] = std::move(node);
        return slots_[i].get();
    }

    void erase(std::uint32_t offset) {
        std::size_t i = offset / kPageSize;
        if (i < slots_.size()) slots_[i].reset();  // stays listed until the next sweep
    }

    // Hands every node for which keep(node) is false to drop(std::unique_ptr<Node>).
    template <class Keep, class Drop>
    void sweep(Keep keep, Drop drop) {
        std::size_t kept = 0;
        for (std::uint32_t i : used_) {
            std::unique_ptr<Node>& slot = slots_[i];
            if (slot && keep(*slot)) {
                used_[kept++] = i;
                continue;
            }
            if (slot) drop(std::move(slot));
            listed_[i] = false;
        }
        used_.resize(kept);
    }

private:
    std::vector<std::unique_ptr<Node>> slots_;
    std::vector<bool> listed_;         // the slot's number is in used_
    std::vector<std::uint32_t> used_;  // slots that may hold a node
};

}  // namespace store::cdx
