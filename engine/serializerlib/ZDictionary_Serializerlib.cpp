/*
 * Both dictionaries take the same two steps for either format: a temporary packed trie or string
 * table is built from the dictionary's current contents, then written out and dropped on return.
 */
#include "engine/serializerlib/ZDictionary_Serializerlib.h"

#include "engine/zstdlib/text/ZStringTable.h"

namespace vq {

void ZFastDictionary_Serializerlib::WritePacked(ZOutputStreamBase& out) {
  ZPackedDictionary packed;
  Pack(packed);
  packed.Write(out);
}

void ZFastDictionary_Serializerlib::WriteTable(ZOutputStreamBase& out) {
  ZStringTable table;
  BuildTable(table);
  table.Write(out);
}

void ZDictionary_Serializerlib::WritePacked(ZOutputStreamBase& out) {
  ZPackedDictionary packed;
  Pack(packed);
  packed.Write(out);
}

void ZDictionary_Serializerlib::WriteTable(ZOutputStreamBase& out) {
  ZStringTable table;
  BuildTable(table);
  table.Write(out);
}

}  // namespace vq
