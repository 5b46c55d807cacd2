"""What the test pages share: reporting to the server, the page's own measure of itself, and
media to play."""

import io
import math
import struct
import wave

from .netns import OTHER_HOST

OTHER_ORIGIN = f"https://{OTHER_HOST}"

# In every test page: report(name, value) posts JSON to /report/<name> of the page's own origin,
# and measure() gives the page's own view of its size and zoom.
PAGE_SCRIPT = """
<script>
function report(name, value) {
  fetch('/report/' + name, {method: 'POST', body: JSON.stringify(value === undefined ? null : value)});
}
function measure() {
  return {innerWidth: innerWidth, innerHeight: innerHeight, devicePixelRatio: devicePixelRatio,
          scale: visualViewport ? visualViewport.scale : 1, focus: document.hasFocus()};
}
</script>
"""


def page(body, head=""):
    return "<!doctype html><html><head><meta charset=utf-8>" + PAGE_SCRIPT + head + "</head><body>" + body + \
        "</body></html>"


def tone_wav(seconds=3, rate=8000, frequency=440):
    """A mono 16-bit WAV file holding a sine tone: media with sound."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(int(rate * seconds))))
    return out.getvalue()
