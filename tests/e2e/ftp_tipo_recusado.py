# An FTP server that refuses "TYPE L 8" and takes everything else as pyftpdlib does; it
# logs like `python3 -m pyftpdlib -D` (the port it listens on included).
# Usage: ftp_tipo_recusado.py USER PASSWORD FOLDER
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


class TipoRecusado(FTPHandler):
    def ftp_TYPE(self, line):
        if line.upper().split() == ["L", "8"]:
            self.respond("504 Type not accepted here.")
            return
        return FTPHandler.ftp_TYPE(self, line)


def main():
    usuario, senha, pasta = sys.argv[1:4]
    config_logging(level=logging.DEBUG)
    autorizador = DummyAuthorizer()
    autorizador.add_user(usuario, senha, pasta, perm="elradfmwMT")
    TipoRecusado.authorizer = autorizador
    FTPServer(("127.0.0.1", 0), TipoRecusado).serve_forever()


if __name__ == "__main__":
    main()
