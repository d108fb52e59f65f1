// qvrs dump FILE [--filter EXPR] [--sort SORT]
// Prints the fields (name, type, precision, scale, hidden) and the visible rows of a recordset file
// as tab-separated text; Null prints as NULL. Tabs, line breaks and backslashes inside values are
// written as \t, \n, \r and \\ so that every row stays on one line.
//
// qvrs save FILE OUT [--filter EXPR] [--sort SORT]
// Loads a recordset file and writes it back to OUT (the rows the filter lets through, in the sort's
// order), as it was read: schema, pending changes, child recordsets. OUT is replaced whole or not
// at all; a file that does not load or a bad filter writes nothing.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/data/Hex.h"
#include "platform/data/RecordsetXml.h"
#include "platform/data/SafeFile.h"

namespace {

int Usage() {
  std::cerr << "usage: qvrs dump FILE [--filter EXPR] [--sort SORT]\n"
               "       qvrs save FILE OUT [--filter EXPR] [--sort SORT]\n";
  return 2;
}

std::string Escaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '\t': r += "\\t"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\\': r += "\\\\"; break;
      default: r += c;
    }
  }
  return r;
}


bool IsBinary(TFieldType t) { return t == ftBytes || t == ftVarBytes || t == ftBlob; }

}  // namespace

int main(int argc, char** argv) {
  const bool save = argc >= 2 && std::strcmp(argv[1], "save") == 0;
  if (argc < (save ? 4 : 3) || (!save && std::strcmp(argv[1], "dump") != 0)) return Usage();
  std::string file = argv[2], out = save ? argv[3] : "", filter, sort;
  bool hasFilter = false, hasSort = false;
  for (int i = save ? 4 : 3; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--filter" || a == "--sort") && i + 1 < argc) {
      (a == "--filter" ? filter : sort) = argv[++i];
      (a == "--filter" ? hasFilter : hasSort) = true;
    } else {
      return Usage();
    }
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "qvrs: " << file << ": cannot open: " << std::strerror(errno) << "\n";
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string err;
  RecordsetPtr rs = ReadRecordsetXml(ss.str(), &err);
  if (!rs) {
    std::cerr << "qvrs: " << file << ": not a readable recordset: " << err << "\n";
    return 1;
  }
  try {
    if (hasSort) rs->SetSort(sort);
    if (hasFilter) rs->SetFilter(filter);
  } catch (const std::exception& e) {
    std::cerr << "qvrs: " << e.what() << "\n";
    return 1;
  }
  if (save) {
    std::string error;
    if (!WriteFileWhole(out, WriteRecordsetXml(*rs), error)) {
      std::cerr << "qvrs: " << out << ": cannot write: " << error << "\n";
      return 1;
    }
    return 0;
  }
  out = "name\ttype\tprecision\tscale\thidden\n";
  for (const RsField& f : rs->Fields())
    out += Escaped(f.name) + "\t" + FieldTypeName(f.type) + "\t" + std::to_string(f.precision) + "\t" +
           std::to_string(f.numericScale) + "\t" + (f.hidden ? "true" : "false") + "\n";
  out += "\n";
  for (int i = 0; i < rs->FieldCount(); ++i) out += (i ? "\t" : "") + Escaped(rs->Fields()[i].name);
  out += "\n";
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    for (int i = 0; i < rs->FieldCount(); ++i) {
      if (i) out += '\t';
      Variant v = rs->Value(i);
      if (v.IsNull())
        out += "NULL";
      else if (IsBinary(rs->Fields()[i].type))
        out += HexOf(v.ToString());
      else
        out += Escaped(v.ToString());
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
