"""What a launch does before its first frame, through the real executable: a
run of one frame maps no network library (libcurl and its TLS libraries are
loaded by the HTTP client's own thread, which starts after the first frame),
even with the shipped deployment, whose remote links the first scene
requests at once.

Run from this folder: python3 -m unittest -v test_launch
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from morva_driver import EXIT_TIMEOUT, binary


class OneFrame(unittest.TestCase):
    def test_a_one_frame_launch_loads_no_network_library(self):
        data = tempfile.mkdtemp(prefix="morva-launch-")
        self.addCleanup(shutil.rmtree, data, True)
        # The dynamic loader names every object it maps.
        env = dict(os.environ, LD_DEBUG="files")
        run = subprocess.run([binary(), "--headless", "--frames", "1", "--data-dir", data], env=env,
                             capture_output=True, text=True, timeout=EXIT_TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        mapped = [line for line in run.stderr.splitlines() if "file=" in line]
        self.assertTrue(any("libstdc++" in line for line in mapped), "LD_DEBUG named no library")
        for name in ("libcurl", "libssl", "libcrypto", "libnghttp2"):
            self.assertFalse([line for line in mapped if "file=" + name in line], name)


if __name__ == "__main__":
    unittest.main()
