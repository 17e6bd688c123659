"""Prints what Python's zipfile reads from an archive, as JSON: the archive comment and, per
entry in directory order, its header fields and its bytes (base64). Exit status 1 when the
archive does not read back cleanly (bad zip, wrong CRC)."""
import base64
import json
import sys
import zipfile

try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        bad = z.testzip()
        entries = []
        for info in z.infolist():
            entries.append({
                "name": info.filename,
                "data": base64.b64encode(z.read(info)).decode(),
                "date_time": list(info.date_time),
                "compress_type": info.compress_type,
                "extra": info.extra.hex(),
                "comment": info.comment.decode("latin-1"),
                "external_attr": info.external_attr,
                "internal_attr": info.internal_attr,
                "create_system": info.create_system,
                "utf8_flag": bool(info.flag_bits & 0x800),
            })
        print(json.dumps({"comment": z.comment.decode("latin-1"), "bad": bad, "entries": entries}))
except zipfile.BadZipFile as e:
    print(e, file=sys.stderr)
    sys.exit(1)
