/*
 * Registered make/free pairs live in a function-local static vector, so registering works before
 * other static set-up. Makers run in registration order and freers in reverse; null steps are
 * skipped.
 */
#include "s_formset.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

typedef std::pair<FormSetStep, FormSetStep> FormSet;

std::vector<FormSet> &formSets() {
    static std::vector<FormSet> sets;
    return sets;
}

}  // namespace

void RegisterFormSet(FormSetStep create, FormSetStep destroy) {
    std::vector<FormSet> &sets = formSets();
    FormSet set(create, destroy);
    // Both pointers are compared, so the same maker with a different freer is a new pair.
    if (std::find(sets.begin(), sets.end(), set) == sets.end())
        sets.push_back(set);
}

void CreateRegisteredForms() {
    for (const FormSet &set : formSets())
        if (set.first)
            set.first();
}

void DestroyRegisteredForms() {
    const std::vector<FormSet> &sets = formSets();
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
        if (it->second)
            it->second();
}
