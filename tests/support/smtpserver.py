#!/usr/bin/python3
"""SMTP peer for the mail tests, on 127.0.0.1 only.

Prints "READY <port>" once it listens, then runs until killed or stdin closes.
Modes:
  accept            aiosmtpd; every message is stored in OUTDIR (see store())
  close-mid-data    answers up to DATA, reads a little of the message, closes
  silent-greeting   accepts connections and never says a word
  silent-after-data answers up to the end of the message, then never replies
  hang-connect      listens with a full backlog: a connect never completes
Options for accept: --refuse ADDRESS (550 for that recipient), --tls CERT KEY with
--starttls (STARTTLS required), --starttls-optional (offered, not required) or --smtps (TLS
from the start), --auth USER:PASSWORD (AUTH required, only after TLS unless --auth-in-clear).
Every AUTH the server takes adds a line to OUTDIR/auth.log: "tls" or "plain".
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading


def store(outdir, envelope):
    """msg-N.json: envelope and parsed headers; msg-N.eml: the data as received;
    msg-N-att-K: the decoded bytes of attachment K."""
    n = len([f for f in os.listdir(outdir) if f.endswith('.eml')]) + 1
    base = os.path.join(outdir, 'msg-%d' % n)
    raw = envelope.original_content or envelope.content
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    body = msg.get_body(preferencelist=('plain',))
    attachments = []
    for k, part in enumerate(msg.iter_attachments()):
        data = part.get_payload(decode=True) or b''
        with open('%s-att-%d' % (base, k), 'wb') as f:
            f.write(data)
        attachments.append({'filename': part.get_filename(),
                            'content_type': part.get_content_type(),
                            'size': len(data)})
    info = {
        'mail_from': envelope.mail_from,
        'rcpt_tos': envelope.rcpt_tos,
        'headers': {k: str(v) for k, v in msg.items()},
        'raw_headers': raw.split(b'\r\n\r\n', 1)[0].decode('ascii', 'replace'),
        'body': body.get_content() if body is not None else None,
        'attachments': attachments,
    }
    with open(base + '.eml', 'wb') as f:
        f.write(raw)
    with open(base + '.json.tmp', 'w') as f:
        json.dump(info, f)
    os.replace(base + '.json.tmp', base + '.json')


class Handler:
    def __init__(self, outdir, refuse):
        self.outdir = outdir
        self.refuse = set(a.lower() for a in refuse)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return '550 5.1.1 <%s>: Recipient address rejected' % address
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        store(self.outdir, envelope)
        return '250 Message accepted for delivery'


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_for_stdin_close():
    # The test ends us by closing our input (or killing us).
    try:
        sys.stdin.read()
    except Exception:
        pass


def run_aiosmtpd(args):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    kwargs = {}
    ctx = None
    if args.tls:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
    if args.starttls or args.starttls_optional:
        kwargs.update(tls_context=ctx, require_starttls=args.starttls)
    if args.smtps:
        kwargs.update(ssl_context=ctx)
    if args.auth:
        user, password = args.auth.split(':', 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            encrypted = args.smtps or server._tls_protocol is not None
            with open(os.path.join(args.outdir, 'auth.log'), 'a') as log:
                log.write('tls\n' if encrypted else 'plain\n')
            ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
            return AuthResult(success=ok, handled=False)
        # With TLS from the start aiosmtpd does not see the TLS; the connection is encrypted anyway.
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=not (args.smtps or args.auth_in_clear))

    port = free_port()
    controller = Controller(Handler(args.outdir, args.refuse), hostname='127.0.0.1', port=port,
                            server_hostname='localhost', **kwargs)
    controller.start()
    print('READY %d' % port, flush=True)
    wait_for_stdin_close()
    controller.stop()


def run_stub(args):
    mode = args.mode
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', 0))
    port = listener.getsockname()[1]
    keep = []
    if mode == 'hang-connect':
        listener.listen(0)
        for _ in range(3):
            c = socket.socket()
            c.setblocking(False)
            try:
                c.connect(('127.0.0.1', port))
            except BlockingIOError:
                pass
            keep.append(c)
        print('READY %d' % port, flush=True)
        wait_for_stdin_close()
        return
    listener.listen(5)

    def serve(conn):
        f = conn.makefile('rb')

        def say(text):
            conn.sendall(text.encode() + b'\r\n')

        if mode == 'silent-greeting':
            keep.append(conn)
            return
        say('220 localhost stub')
        while True:
            line = f.readline()
            if not line:
                return
            cmd = line.strip().upper()
            if cmd.startswith(b'EHLO') or cmd.startswith(b'HELO'):
                say('250 localhost')
            elif cmd.startswith(b'MAIL') or cmd.startswith(b'RCPT') or cmd.startswith(b'RSET'):
                say('250 OK')
            elif cmd.startswith(b'QUIT'):
                say('221 Bye')
                conn.close()
                return
            elif cmd == b'DATA':
                say('354 End data with <CR><LF>.<CR><LF>')
                if mode == 'close-mid-data':
                    f.read(64)
                    conn.shutdown(socket.SHUT_RDWR)
                    conn.close()
                    return
                while True:
                    data = f.readline()
                    if not data or data == b'.\r\n':
                        break
                keep.append(conn)  # silent-after-data: never answers
                return
            else:
                say('502 Not implemented')

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    print('READY %d' % port, flush=True)
    wait_for_stdin_close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--mode', default='accept')
    p.add_argument('--outdir', default='.')
    p.add_argument('--refuse', action='append', default=[])
    p.add_argument('--tls', nargs=2, metavar=('CERT', 'KEY'))
    p.add_argument('--starttls', action='store_true')
    p.add_argument('--smtps', action='store_true')
    p.add_argument('--starttls-optional', action='store_true')
    p.add_argument('--auth')
    p.add_argument('--auth-in-clear', action='store_true')
    args = p.parse_args()
    if args.mode == 'accept':
        run_aiosmtpd(args)
    else:
        run_stub(args)


if __name__ == '__main__':
    main()
