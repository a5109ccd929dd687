#!/usr/bin/env python3
"""Writes the seeds of fuzz_validate into corpus/fuzz_validate/, one file per case, named after it.

Each seed is written the way fuzz_validate.cpp reads its input (FuzzedDataProvider: numbers and
choices from the end of the input, texts from the front), so a seed is a store, the page's
uncommitted changes and the host's edits spelled out below. Change both files together; check a
seed with `FUZZ_VALIDATE_TRACE=1 build/fuzz/bin/fuzz_validate -runs=1 SEED`, which prints what
the input made.
"""

import os
import sys

OPTIONS = ["match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"]
LISTS = ["ppt", "exclude_ppt", "include_ppt"]
OTHERS = ["other_directive", "ppt_extra"]
WORDS = ["ON", "OFF", "on", "Off", "yes", "a.ptf", "A.PTF", "b.ptf", "lib\\x.ptf", "$PB/x",
         "$UNSET_VAR/y", "", " ", "a b", "${PB}", "lock"]
INSTALL, SITE, PROJECT, USER = range(4)

# Control bytes as the target reads them: below 24 locks, a multiple of 5 opens the user level.
FREE, LOCK, LOCK_OPEN, OPEN = 101, 1, 0, 25


class Input:
    def __init__(self):
        self.front = bytearray()  # texts, read from the start
        self.back = bytearray()   # numbers, read from the end: kept in reading order here

    def number(self, value, most):
        """A number in 0..most; no byte at all when most is 0."""
        assert 0 <= value <= most < 256
        if most > 0:
            self.back.append(value)

    def choice(self, flag):
        self.number(1 if flag else 0, 255)

    def text(self, value, most):
        raw = value.encode()
        assert len(raw) <= most
        self.front += raw.replace(b"\\", b"\\\\")
        if len(raw) < most:
            self.front += b"\\;"  # a backslash and any other byte end the text

    def word(self, w):
        self.choice(w in WORDS)
        if w in WORDS:
            self.number(WORDS.index(w), len(WORDS) - 1)
        else:
            self.text(w, 12)

    def words(self, ws, most):
        self.number(len(ws), most)
        for w in ws:
            self.word(w)

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def directive(winning=PROJECT, values=None, controls=None, force=False):
    """A directive of program GLOBAL: values and controls by level."""
    return dict(winning=winning, values=values or {}, controls=controls or {}, force=force)


def seed(store=None, expand=False, page=None, edits=(), caller=True):
    """store: name -> directive(); page: list name -> entries to add and option name -> True to
    toggle; edits: (name as the host spells it, groups or None for an entry without groups)."""
    store, page = store or {}, page or {}
    i = Input()
    i.number(1 if expand else 0, 2)
    for name in OPTIONS + LISTS + OTHERS:
        i.choice(name in store)
        if name not in store:
            continue
        d = store[name]
        i.number(d["winning"], 3)
        for level in range(4):
            i.words(d["values"].get(level, []), 3)
            i.number(d["controls"].get(level, FREE), 255)
        i.choice(d["force"])
    for lst, option in zip(LISTS, OPTIONS):
        i.choice(lst in page)
        if lst in page:
            i.words(page[lst], 2)
        i.choice(page.get(option, False))
    i.number(len(edits), 4)
    for name, groups in edits:
        known = [n.lower() for n in OPTIONS + LISTS + OTHERS[:1]]
        if name.lower() in known:
            canonical = known[known.index(name.lower())]
            i.number(known.index(canonical), 7)
            i.choice(name != canonical)
            if name != canonical:
                for c, h in zip(canonical, name):
                    if "a" <= c <= "z":
                        i.choice(h != c)
        else:
            i.number(7, 7)
            i.text(name, 10)
            i.choice(False)
        i.number(0 if groups is None else len(groups), 3)
        for g in groups or []:
            # "on" and "OFF" alone have a short way of their own.
            short = g in (["on"], ["OFF"])
            i.choice(short)
            if short:
                i.choice(g == ["on"])
            else:
                i.words(g, 3)
    i.choice(not caller)
    return i.bytes()


def seeds():
    out = {}
    some = {"ppt": directive(values={PROJECT: ["a.ptf"]}),
            "merge_ppt": directive(values={PROJECT: ["OFF"]})}
    for o in OPTIONS:
        s = {o: directive(values={SITE: ["OFF"]})}
        out[f"option_{o}_on"] = seed(s, edits=[(o, [["on"]])])
        out[f"option_{o}_off_name_in_capitals"] = seed(s, edits=[(o.upper(), [["OFF"]])])
        out[f"option_{o}_two_groups"] = seed(s, edits=[(o, [["on"], ["Off"]])])
        out[f"option_{o}_missing_from_the_store"] = seed(some, edits=[(o, [["on"]])])
        out[f"option_{o}_no_groups_rejected"] = seed(s, edits=[(o, None)])
        out[f"option_{o}_other_word_rejected"] = seed(s, edits=[(o, [["yes"]])])
        out[f"option_{o}_two_words_rejected"] = seed(s, edits=[(o, [["ON", "OFF"]])])
        out[f"option_{o}_locked_at_site"] = seed(
            {o: directive(values={SITE: ["ON"]}, controls={SITE: LOCK})}, edits=[(o, [["OFF"]])])
        out[f"option_{o}_toggled_on_the_page"] = seed(s, page={o: True},
                                                      edits=[("ppt", [["b.ptf"]])])
    for l in LISTS:
        s = {l: directive(values={SITE: ["a.ptf"], PROJECT: ["b.ptf", "A.PTF"]})}
        out[f"list_{l}_values"] = seed(s, edits=[(l, [["a.ptf", "b.ptf"]])])
        out[f"list_{l}_no_groups_empties"] = seed(s, edits=[(l, None)])
        out[f"list_{l}_groups_joined"] = seed(s, edits=[(l, [["a.ptf"], ["lib\\x.ptf", "a b"]])])
        out[f"list_{l}_case_repeats"] = seed(s, edits=[(l.upper(), [["a.ptf", "A.PTF"]])])
        out[f"list_{l}_missing_from_the_store"] = seed(some, edits=[(l, [["b.ptf"]])])
        out[f"list_{l}_locked_at_install"] = seed(
            {l: directive(values={INSTALL: ["a.ptf"]}, controls={INSTALL: LOCK})},
            edits=[(l, [["b.ptf"]])])
        out[f"list_{l}_user_level_open"] = seed(
            {l: directive(winning=USER, values={SITE: ["a.ptf"], USER: ["b.ptf"]},
                          controls={SITE: LOCK_OPEN})}, edits=[(l, [["A.PTF"]])])
        out[f"list_{l}_expanded_values"] = seed(
            {l: directive(values={PROJECT: ["$PB/x", "$UNSET_VAR/y", "${PB}"]})}, expand=True,
            edits=[(l, [["$PB/x"]])])
        out[f"list_{l}_changed_on_the_page"] = seed(s, page={l: ["c.ptf", "a.ptf"]},
                                                    edits=[("merge_ppt", [["on"]])])
    full = {n: directive(values={PROJECT: ["ON" if n in OPTIONS else "a.ptf"]})
            for n in OPTIONS + LISTS + OTHERS}
    out["store_full_no_edits"] = seed(full)
    out["store_empty_no_edits"] = seed()
    out["unknown_directive_rejected"] = seed(full, edits=[("other_directive", [["a.ptf"]])])
    out["unknown_name_rejected"] = seed(full, edits=[("zoom", [["on"]])])
    out["same_list_twice_in_two_cases"] = seed(
        full, edits=[("ppt", [["b.ptf"]]), ("PPT", [["a.ptf", "b.ptf"]])])
    out["list_accepted_then_option_rejected"] = seed(
        full, edits=[("include_ppt", [["b.ptf"]]), ("Merge_Ppt", [["maybe"]])], caller=False)
    out["all_six_edited"] = seed(
        full, page={"ppt": ["c.ptf"], "use_library_ppt": True},
        edits=[("ppt", [["b.ptf"]]), ("exclude_ppt", None), ("include_ppt", [["a b"]]),
               ("merge_ppt", [["OFF"]])], caller=False)
    out["forced_and_locked_everywhere"] = seed(
        {n: directive(values={PROJECT: ["OFF"]}, controls={PROJECT: LOCK}, force=True)
         for n in OPTIONS + LISTS},
        edits=[("ppt", [["a.ptf"]]), ("use_library_ppt", [["on"]])])
    out["user_level_open_without_lock"] = seed(
        {"exclude_ppt": directive(winning=USER, controls={USER: OPEN}, values={USER: ["x"]}),
         "use_library_ppt": directive(winning=USER, controls={USER: OPEN})},
        edits=[("exclude_ppt", [["y", "X"]]), ("use_library_ppt", [["on"]])])
    return out


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fuzz_validate")
    os.makedirs(target, exist_ok=True)
    made = seeds()
    for name, data in sorted(made.items()):
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)
    print(f"{len(made)} seeds in {target}", file=sys.stderr)


if __name__ == "__main__":
    main()
