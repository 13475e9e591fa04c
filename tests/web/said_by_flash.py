#!/usr/bin/env python3
"""What `halvex-flash flash --json` told the user at the end, in the page's words: the success
message, or the failure's title and sentence on two lines. Prints {"result": TEXT}.
    said_by_flash.py FLASH_JSON_OUTPUT
"""

import json
import sys

said = ""
with open(sys.argv[1], encoding="utf-8") as output:
    for line in output:
        event = json.loads(line)
        if event["event"] == "success":
            said = event["message"]
        elif event["event"] == "result" and event["exitCode"] != 0:
            said = event["title"] + "\n" + event["message"]
print(json.dumps({"result": said}, ensure_ascii=False, separators=(",", ":")))
