/*
 * Keeps the presenter in a function-local static, empty until one is installed; installing swaps
 * it, and showing calls it if set.
 */
#include "refusal.h"

#include <utility>

namespace {
RefusalPresenter& InstalledPresenter() {
    static RefusalPresenter presenter;
    return presenter;
}
} // namespace

RefusalPresenter SetRefusalPresenter(RefusalPresenter presenter) {
    return std::exchange(InstalledPresenter(), std::move(presenter));
}

void ShowRefusalBox(const RefusalBox& box) {
    if (const RefusalPresenter& presenter = InstalledPresenter())
        presenter(box);
}
