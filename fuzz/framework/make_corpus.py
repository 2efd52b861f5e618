#!/usr/bin/python3
"""Seeds of fuzz_log_config: the level lists of the log-center tests and a few by hand.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

DECL = '<?xml version="1.0" encoding="UTF-8"?>\n'


def main():
    seeds = {"test_%02d" % i: t for i, t in enumerate(
        corpus_util.cpp_literals("tests/keystone/framework/LogCenterTest.cpp", "<LogList"))}
    seeds["every_logger"] = DECL + "<LogList>\n" + "".join(
        '    <Log Name="%s" Level="%d" />\n' % (name, level)
        for name, level in (("Keystone", 1), ("avnet", 3), ("SessionManager", 5), ("VNCMP", 4), ("AVDevice", 2))) \
        + "</LogList>\n"
    seeds["out_of_range"] = '<LogList><Log Name="avnet" Level="2147483648" /><Log Name="vncmp" Level="-1" />' \
                            '<Log Name="Keystone" Level="3x" /></LogList>'
    seeds["missing_level"] = '<LogList><Log Name="avnet" Level="4" /><Log Name="Keystone" /></LogList>'
    seeds["no_list"] = DECL + '<Logs><Log Name="avnet" Level="4" /></Logs>'
    seeds["cut"] = '<LogList><Log Name="av'
    corpus_util.write_corpus(corpus_util.out_dir(__file__), "fuzz_log_config", seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
