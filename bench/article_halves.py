#!/usr/bin/env python3
"""The article's F1 on each half of the development sets, split by the CRC32
of the page's name (even: tuning half, odd: held out), per kind on the mixed
set, so a rule tuned on one half can be checked on pages it was not tuned on.
usage: article_halves.py ARTICLES_DEV NEWS_TEXTS MIXED_TEXTS"""
import collections, importlib.util, json, os, sys, zlib

dev, news_texts, mixed_texts = sys.argv[1:4]
spec = importlib.util.spec_from_file_location("score", os.path.join(dev, "score.py"))
score = importlib.util.module_from_spec(spec)
spec.loader.exec_module(score)
half = lambda name: zlib.crc32(name.encode()) & 1

gt = json.load(open(os.path.join(dev, "news", "ground-truth.json"), encoding="utf-8"))
for h in (0, 1):
    m = score.news(news_texts, keys=[k for k in sorted(gt) if half(k) == h])
    print(f"news  half {h}: pages {m['pages']}; F1 {m['f1']:.3f}; precision {m['precision']:.3f}; recall {m['recall']:.3f}")

gt_dir = os.path.join(dev, "mixed", "ground-truth")
rows = collections.defaultdict(lambda: collections.defaultdict(list))
for f in sorted(os.listdir(gt_dir)):
    d = json.load(open(os.path.join(gt_dir, f), encoding="utf-8"))
    name = f[:-5]
    kind = ((d.get("_internal") or {}).get("page_type") or {}).get("primary", "article")
    kind = "collection" if kind == "category" else kind
    f1 = score.word_scores((d.get("ground_truth") or {}).get("main_content", ""), score.read(mixed_texts, name))[2]
    rows[half(name)][kind].append(f1)
for h in (0, 1):
    every = [x for v in rows[h].values() for x in v]
    kinds = ", ".join(f"{k} {sum(v) / len(v):.3f}" for k, v in sorted(rows[h].items()))
    print(f"mixed half {h}: pages {len(every)}; F1 {sum(every) / len(every):.3f}; by kind: {kinds}")
