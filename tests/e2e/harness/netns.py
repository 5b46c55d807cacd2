"""The private network: a mount and network namespace (`unshare -m -n`, root only) in which only
loopback exists. The hosted host and a second test host resolve to 127.0.0.1 through a
bind-mounted hosts file, and a throwaway certificate authority is trusted through a bind-mounted
CA bundle. No packet leaves the namespace."""

import os
import socket

from .waits import HelperFailed, run

HOSTED_HOST = "planner.tavelo.cloud"
OTHER_HOST = "other.tavelo.test"
HOSTED_ADDRESS = "https://planner.tavelo.cloud/app"


class Site:
    """A throwaway CA, a server certificate for the test hosts, and the files to mount over the
    system's hosts file and CA bundle."""

    def __init__(self, folder, hosts=(HOSTED_HOST, OTHER_HOST)):
        self.folder = folder
        self.hosts = hosts
        f = lambda n: os.path.join(folder, n)
        self.ca_crt, self.ca_key, self.crt, self.key = f("ca.crt"), f("ca.key"), f("srv.crt"), f("srv.key")
        self.hosts_file, self.bundle = f("hosts"), f("bundle.crt")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.ca_key, "-out", self.ca_crt,
             "-days", "2", "-subj", "/CN=Tavelo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign"])
        run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", f("srv.csr"),
             "-subj", f"/CN={hosts[0]}"])
        with open(f("ext.cnf"), "w") as out:
            out.write("subjectAltName=" + ",".join(f"DNS:{h}" for h in hosts) +
                      "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "x509", "-req", "-in", f("srv.csr"), "-CA", self.ca_crt, "-CAkey", self.ca_key,
             "-CAcreateserial", "-out", self.crt, "-days", "2", "-extfile", f("ext.cnf")])
        with open(self.bundle, "w") as out:
            with open("/etc/ssl/certs/ca-certificates.crt") as system:
                out.write(system.read())
            with open(self.ca_crt) as ca:
                out.write(ca.read())
        with open(self.hosts_file, "w") as out:
            out.write("127.0.0.1 localhost\n::1 localhost\n")
            for h in hosts:
                out.write(f"127.0.0.1 {h}\n")


def enter_loopback_network(site):
    """Inside the namespace: loopback up, the test names and CA in place, and no way out."""
    run(["ip", "link", "set", "lo", "up"])
    # getaddrinfo with AI_ADDRCONFIG finds no IPv4 address when only loopback exists; a veth end
    # holding a loopback-range address satisfies it without reaching anything.
    run(["ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"])
    run(["ip", "addr", "add", "127.0.0.2/32", "dev", "v0"])
    run(["ip", "link", "set", "v0", "up"])
    run(["ip", "link", "set", "v1", "up"])
    run(["mount", "--bind", site.hosts_file, "/etc/hosts"])
    run(["mount", "--bind", site.bundle, "/etc/ssl/certs/ca-certificates.crt"])
    # The engine's network process must never reach anything but loopback: prove there is no
    # route out before any test starts the program.
    with socket.socket() as s:
        s.settimeout(1)
        if s.connect_ex(("192.0.2.1", 80)) == 0:
            raise HelperFailed("the namespace reaches a non-loopback address")
