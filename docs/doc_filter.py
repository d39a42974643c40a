#!/usr/bin/env python3
"""Doxygen input filter for the public headers: doc_filter.py HEADER writes the header with
its plain comments turned into documentation comments, line for line (Doxygen's line numbers
stay those of the header).

- The comment at the top of the header, before its first line of code, describes the file.
- A run of comment lines directly above a declaration (no blank line between) documents it.
- A section rule inside a class ("// --- values ---------") starts a group of members titled
  "values", which ends at the next rule or where the class's members end. A comment right
  below the rule with a blank line after it describes the group.
- A comment after a declaration on its line ("int x;  // pixels") documents that member, and
  so do the comment lines right below it that start in the same column.
- Comment lines indented by two spaces or more (tables, layouts, lists of cases) are shown as
  written, in a verbatim block.

Every other comment (a heading followed by a blank line, a note inside a block of code) stays
a plain comment, which Doxygen does not read.
"""
import os
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?![/!])(.*)$")
# Code that ends in ';' or ',' followed by a comment; neither a closing brace nor a directive.
TRAILING = re.compile(r"^(\s*[^\s}#/][^\"]*?[;,])(\s+)//(?![/!<])(.*)$")
SECTION_RULE = re.compile(r"^\s*---\s*(.*?)\s*-*$")
NOT_A_DECLARATION = re.compile(r"^\s*($|}|#(?!define)|(public|protected|private)\s*:)")
# Characters Doxygen would read as commands, links or HTML tags: \ @ #name <name
SPECIAL = re.compile(r"[\\@]|#(?=\w)|<(?=[A-Za-z/])")


def escaped(text):
    """text as Doxygen shows it written. Code spans (`...`) and quoted texts ("...") are left
    alone: Doxygen shows them as they are."""
    code = text.split("`")
    for i in range(0, len(code), 2):
        quoted = code[i].split('"')
        for j in range(0, len(quoted), 2):
            quoted[j] = SPECIAL.sub(lambda m: "\\" + m.group(0), quoted[j])
        code[i] = '"'.join(quoted)
    return "`".join(code)


def doc_lines(body, file_name=None):
    """The comment lines of body (indent, text) as one documentation comment, /** ... */, line
    for line; with file_name, the description of that file."""
    verbatim = [text.startswith("   ") for _, text in body]
    doc = []
    for i, (indent, text) in enumerate(body):
        if not verbatim[i]:
            doc.append(indent + (" *" if i else "/**") + escaped(text))
            continue
        # Doxygen keeps every character of a verbatim line, so these get no " *".
        if i == 0:
            doc.append(indent + "/** @verbatim" + text)
        else:
            if not verbatim[i - 1]:
                doc[-1] += " @verbatim"
            doc.append(indent + "  " + text)
        if i + 1 == len(body) or not verbatim[i + 1]:
            doc[-1] += " @endverbatim"
    doc[-1] += " */"
    if file_name:
        # "@file NAME" takes the rest of its line as the description's first line.
        doc[0] = doc[0].replace("/**", "/** @file " + file_name, 1)
    return doc


def filter_header(source, file_name):
    out = []
    block = []  # the comment-only lines since the last line of code: (indent, text)
    seen_code = False
    trailing_column = None  # the column of the last line's member comment, if it had one
    group_indent = None  # the indent of the rule that opened the member group, while one is open

    def flush(next_line):
        nonlocal block, group_indent
        # A section rule in a class (indented; the rules between a header's parts are not)
        # closes the open member group and opens its own.
        while block and block[0][0] and SECTION_RULE.match(block[0][1]):
            indent, text = block.pop(0)
            title = SECTION_RULE.match(text).group(1)
            close = "/**@}*/ " if group_indent is not None else ""
            group_indent = indent
            if block and NOT_A_DECLARATION.match(next_line) and not SECTION_RULE.match(block[0][1]):
                # The comment below the rule, with a blank line after it, describes the group.
                doc = doc_lines(block)
                doc[0] = doc[0].replace("/**", " *", 1)
                doc[-1] += " /**@{*/"
                out.append(indent + close + "/** @name " + escaped(title))
                out.extend(doc)
                block = []
            else:
                out.append(indent + close + "/** @name " + escaped(title) + " */ /**@{*/")
        if block:
            if not seen_code or not NOT_A_DECLARATION.match(next_line):
                out.extend(doc_lines(block, None if seen_code else file_name))
            else:
                out.extend(indent + "//" + text for indent, text in block)
        block = []

    for line in source.splitlines():
        comment = COMMENT.match(line)
        if comment:
            indent, text = comment.groups()
            if trailing_column is not None and not block and len(indent) == trailing_column:
                out.append(indent + "///<" + escaped(text))
                continue
            trailing_column = None
            block.append((indent, text))
            continue
        flush(line)
        if line.strip():
            seen_code = True
            # The group ends with the members: at the class's next access specifier or its end.
            if group_indent is not None and len(line) - len(line.lstrip()) < len(group_indent):
                line = "/**@}*/ " + line
                group_indent = None
        trailing = TRAILING.match(line)
        if trailing:
            code, gap, text = trailing.groups()
            out.append(code + gap + "///<" + escaped(text))
            trailing_column = len(code) + len(gap)
        else:
            out.append(line)
            trailing_column = None
    flush("")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as header:
        sys.stdout.write(filter_header(header.read(), os.path.basename(sys.argv[1])))
