"""The ways a typist changes a word, shared by the shapes of make_labeled_list.py."""
import functools
import unicodedata


def edits(word):
    """Every word one typing error away: a letter changed, left out, doubled or
    two neighbours swapped (letters only, the case of the word kept)."""
    lower = "abcdefghijklmnopqrstuvwxyz"
    out = set()
    for i in range(len(word)):
        out.add(word[:i] + word[i + 1:])
        out.add(word[:i] + word[i] + word[i:])
        if i + 1 < len(word) and word[i] != word[i + 1]:
            out.add(word[:i] + word[i + 1] + word[i] + word[i + 2:])
        for c in lower:
            c = c.upper() if word[i].isupper() else c
            if c != word[i]:
                out.add(word[:i] + c + word[i + 1:])
    out.discard(word)
    return out


@functools.lru_cache(maxsize=None)
def typo_choices(word, others, swap_only_below=7):
    """The typing errors of word that neither make another word of others nor
    bring it one error from one: a short word gets only a swap of two inner
    letters (Mian for Main), since changing a letter of a short word makes
    another name (Main, Mann); a long one any error (Washingtn)."""
    if len(word) < 4:
        return ()
    if len(word) < swap_only_below:
        choices = [word[:i] + word[i + 1] + word[i] + word[i + 2:] for i in range(1, len(word) - 2)
                   if word[i] != word[i + 1]]
    else:
        choices = sorted(e for e in edits(word) if len(e) >= 4 and e[0] == word[0])
    near = set()
    for other in others:
        if other.lower() != word.lower():
            near.add(other.lower())
            near |= edits(other.lower())
    return tuple(c for c in choices if c.lower() not in near)


def typo(rnd, word, others):
    """word with one typing error (see typo_choices; others a frozenset), or
    unchanged where no such error is left."""
    choices = typo_choices(word, others)
    return rnd.choice(choices) if choices else word


def fold_accents(text):
    """André as Andre: what an export to plain ASCII writes."""
    return "".join(c for c in unicodedata.normalize("NFD", text) if not unicodedata.combining(c))


def render_case(rnd, text, rate):
    """Upper, lower, or doubled and trailing blanks, at rate; else as given."""
    if rnd.random() >= rate:
        return text
    roll = rnd.random()
    if roll < 0.4:
        return text.upper()
    if roll < 0.7:
        return text.lower()
    return text.replace(" ", "  ", 1) + " "
