#!/usr/bin/env python3
"""The install and the Debian package launch the program on their own.

    install_check.py BUILD_DIR

`cmake --install` into a temporary prefix: the program answers --version
with the build folder hidden, no installed file names the build folder,
the desktop entry and AppStream file validate, and with the entry as the
default for PDF files `xdg-open FILE.pdf` maps the program's window on an
Xvfb with openbox. `cpack -G DEB` makes a package that holds the program,
its modules, entry and icons, and the program unpacked from it answers
--version.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = None
VERSION = 'OrloPDF 0.1\n'
# The ICU the program is built against, as the package names it.
ICU_MAJOR = subprocess.run(['pkg-config', '--modversion', 'icu-uc'], capture_output=True, text=True).stdout.split('.')[0]
# How often to look for openbox's start-up marker, 50 ms apart.
WM_POLLS = 1200


def run(args, **kw):
    kw.setdefault('capture_output', True)
    kw.setdefault('text', True)
    kw.setdefault('timeout', 600)
    return subprocess.run(args, **kw)


def elf_files(root):
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, 'rb') as f:
                if f.read(4) == b'\x7fELF':
                    yield path


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='orlo-install-')
        cls.prefix = os.path.join(cls.work, 'prefix')
        p = run(['cmake', '--install', BUILD, '--prefix', cls.prefix])
        assert p.returncode == 0, p.stdout + p.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def program(self):
        return os.path.join(self.prefix, 'bin', 'orlopdf')

    def test_the_program_runs_without_the_build_folder(self):
        # The build folder is covered by an empty one in a mount namespace of
        # its own: nothing can be loaded from it.
        p = run(['unshare', '-m', 'sh', '-c', 'mount -t tmpfs none "$1" && exec "$2" --version', 'sh',
                 BUILD, self.program()])
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, VERSION)

    def test_no_installed_file_names_the_build_folder(self):
        build = os.path.realpath(BUILD).encode()
        files = list(elf_files(self.prefix))
        self.assertIn(os.path.join(self.prefix, 'lib/orlopdf/bin/OrloPDF'), files)
        self.assertTrue(any(f.endswith('/Frameworks/docmodel.so') for f in files), files)
        for path in files:
            dynamic = run(['readelf', '-d', path]).stdout
            self.assertNotIn(build.decode(), dynamic, path)
            if '(RUNPATH)' in dynamic or '(RPATH)' in dynamic:
                self.assertIn('$ORIGIN', dynamic, path)
            strings = run(['strings', '-a', path], text=False).stdout
            self.assertNotIn(build, strings, path)

    def test_the_desktop_files_validate(self):
        entry = os.path.join(self.prefix, 'share/applications/orlopdf.desktop')
        p = run(['desktop-file-validate', entry])
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(p.stdout + p.stderr, '')
        meta = os.path.join(self.prefix, 'share/metainfo/org.orlopdf.OrloPDF.metainfo.xml')
        p = run(['appstreamcli', 'validate', '--no-net', meta])
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        for icon in ('scalable/apps/orlopdf.svg', '48x48/apps/orlopdf.png', '256x256/apps/orlopdf.png'):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, 'share/icons/hicolor', icon)), icon)

    def test_xdg_open_maps_the_window(self):
        home = os.path.join(self.work, 'home')
        os.makedirs(os.path.join(home, '.config'))
        os.makedirs(os.path.join(home, '.local/share/applications'))
        pdf = os.path.join(home, 'Launched.pdf')
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                 'ZUVI/src/docmodel/security/tests/data/base.pdf'), pdf)
        env = {k: v for k, v in os.environ.items() if not k.startswith(('XDG_', 'DESKTOP_', 'KDE_', 'GNOME_'))}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   XDG_DATA_HOME=os.path.join(home, '.local/share'),
                   XDG_DATA_DIRS=os.path.join(self.prefix, 'share') + ':/usr/share',
                   PATH=os.path.join(self.prefix, 'bin') + ':' + env.get('PATH', '/usr/bin:/bin'),
                   ASAN_OPTIONS='detect_leaks=0', DBUS_SESSION_BUS_ADDRESS='unix:path=/nonexistent/orlo-no-bus')
        p = run(['xdg-mime', 'default', 'orlopdf.desktop', 'application/pdf'], env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        p = run(['xdg-mime', 'query', 'default', 'application/pdf'], env=env)
        self.assertEqual(p.stdout.strip(), 'orlopdf.desktop')
        read, write = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        launched = None
        wm = None
        try:
            with os.fdopen(read) as f:
                display = ':' + f.readline().strip()
            env['DISPLAY'] = display
            # openbox takes map requests once its start-up command runs; a
            # window mapped before that would never show.
            marker = os.path.join(home, 'window-manager-up')
            wm = subprocess.Popen(['openbox', '--startup', 'touch ' + marker], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            for _ in range(WM_POLLS):
                if os.path.exists(marker) or wm.poll() is not None:
                    break
                time.sleep(0.05)
            self.assertTrue(os.path.exists(marker), 'openbox did not take the display')
            launched = subprocess.Popen(['xdg-open', pdf], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
            found = run(['timeout', '120', 'xdotool', 'search', '--sync', '--onlyvisible', '--name',
                         '^Orlo PDF : Launched$'], env=env)
            self.assertEqual(found.returncode, 0, 'no window titled "Orlo PDF : Launched"')
            self.assertTrue(found.stdout.strip())
        finally:
            # xdg-open may hand over to the program and end: the whole session goes.
            if launched:
                try:
                    os.killpg(launched.pid, 9)
                except ProcessLookupError:
                    pass
                launched.wait()
            for proc in (wm, xvfb):
                if proc:
                    proc.kill()
                    proc.wait()


class Package(unittest.TestCase):
    def test_the_package_holds_the_program_and_runs_unpacked(self):
        work = tempfile.mkdtemp(prefix='orlo-deb-')
        try:
            p = run(['cpack', '-G', 'DEB', '--config', os.path.join(BUILD, 'CPackConfig.cmake'), '-B', work])
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            debs = [f for f in os.listdir(work) if f.endswith('.deb')]
            self.assertEqual(len(debs), 1, os.listdir(work))
            deb = os.path.join(work, debs[0])
            contents = run(['dpkg-deb', '--contents', deb]).stdout
            for path in ('./usr/bin/orlopdf', './usr/lib/orlopdf/bin/OrloPDF', './usr/lib/orlopdf/Frameworks/docmodel.so',
                         './usr/lib/orlopdf/Resources/', './usr/share/applications/orlopdf.desktop',
                         './usr/share/icons/hicolor/scalable/apps/orlopdf.svg'):
                self.assertIn(path, contents)
            depends = run(['dpkg-deb', '--field', deb, 'Depends']).stdout
            self.assertIn('libc6', depends)
            # Libraries opened at their first use are not seen by the library
            # scan: the package must name their packages itself.
            for soname in ('libjpeg.so.62', 'libopenjp2.so.7', 'libjbig2dec.so.0', 'libgif.so.7', 'libtiff.so.6',
                           'libpng16.so.16', 'libz.so.1', 'libdeflate.so.0', 'libfontconfig.so.1', 'libfreetype.so.6',
                           'liblcms2.so.2',
                           'libsecret-1.so.0', 'libcups.so.2', 'libcurl.so.4', 'libarchive.so.13',
                           'libicuuc.so.%s' % ICU_MAJOR):
                owner = run(['dpkg', '-S', '/usr/lib/x86_64-linux-gnu/' + soname])
                if owner.returncode != 0:
                    # Some packages (zlib's) still list their files below /lib.
                    owner = run(['dpkg', '-S', '/lib/x86_64-linux-gnu/' + soname])
                self.assertEqual(owner.returncode, 0, owner.stderr)
                self.assertIn(owner.stdout.split(':')[0], depends, soname)
            root = os.path.join(work, 'root')
            p = run(['dpkg', '-x', deb, root])
            self.assertEqual(p.returncode, 0, p.stderr)
            p = run([os.path.join(root, 'usr/bin/orlopdf'), '--version'])
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stdout, VERSION)
            # Unstripped, the sanitized build's package and its unpacked copy
            # take gigabytes of a machine's disk while the other tests run.
            unpacked = list(elf_files(root))
            self.assertTrue(any(f.endswith('/Frameworks/docmodel.so') for f in unpacked), unpacked)
            for path in unpacked:
                sections = run(['readelf', '-S', '-W', path]).stdout
                self.assertNotIn('.debug_info', sections, path)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    BUILD = sys.argv.pop(1)
    unittest.main()
