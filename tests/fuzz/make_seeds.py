#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses: small inputs in the formats the harnesses
read (see each harness), built from real-format replies. Run from anywhere; it rewrites
NAME/corpus/seed-* only."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(harness, name, data):
    folder = os.path.join(HERE, harness, 'corpus')
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('latin-1')
    with open(os.path.join(folder, 'seed-' + name), 'wb') as f:
        f.write(data)


def ip(a):
    return bytes(int(x) for x in a.split('.'))


def ipv4(src, dst, proto, payload, ttl=64):
    total = 20 + len(payload)
    return struct.pack('!BBHHHBBH4s4s', 0x45, 0, total, 0x1234, 0, ttl, proto, 0, ip(src),
                       ip(dst)) + payload


US, TARGET = '198.18.0.1', '198.18.3.2'

# --- decode: whole datagrams
tcp_probe = ipv4(US, TARGET, 6, struct.pack('!HHIIBBHHH', 53, 80, 1000, 0, 0x50, 2, 32768, 0, 0))
udp_probe = ipv4(US, TARGET, 17, struct.pack('!HHHH', 53, 33434, 18, 0) + bytes(10))
echo_probe = ipv4(US, TARGET, 1, struct.pack('!BBHHH', 8, 0, 0, 0x4242, 1))
write('decode', 'time-exceeded-tcp', ipv4('198.18.1.1', US, 1, struct.pack('!BBHI', 11, 0, 0, 0) + tcp_probe[:28]))
write('decode', 'port-unreachable-udp', ipv4(TARGET, US, 1, struct.pack('!BBHI', 3, 3, 0, 0) + udp_probe))
write('decode', 'echo-reply', ipv4(TARGET, US, 1, struct.pack('!BBHHH', 0, 0, 0, 0x4242, 1)))
write('decode', 'syn-ack', ipv4(TARGET, US, 6, struct.pack('!HHIIBBHHH', 80, 53, 7, 1001, 0x50, 0x12, 0, 0, 0)))
write('decode', 'rfc1393', ipv4('198.18.1.1', US, 1, struct.pack('!BBHHHHH', 30, 0, 0, 7, 0, 1, 2)))


# --- reply scripts (see reply_case.h)
def settings(verbosity=0, quiet=0, stop_any=1, adaptive=0, hops=4, probes=2, length=0, icmp_id=None):
    switches = verbosity | quiet << 3 | stop_any << 4 | adaptive << 7
    shape = (hops - 1) | (probes - 1) << 4
    out = bytes([switches, shape, length, 1]) + struct.pack('!IH', 1000, 1)
    if icmp_id is not None:
        out += struct.pack('!H', icmp_id)
    return out


def icmp_error(pick, hop, type_index=0, code=0):  # type_index 0: time exceeded, 1: unreachable
    return bytes([1 | type_index << 3, pick, 1, hop, code, 0, 0])


def target_answer(pick, flags, seq=1):
    rst_only = flags & 0x04 and not flags & 0x10
    return bytes([2, pick, flags, 1, 1, 0]) + (b'' if rst_only else struct.pack('!I', seq)) + b'\x01\x00'


def echo_reply(pick, from_target=True):
    return bytes([3, pick, 0 if from_target else 1]) + (b'' if from_target else b'\x02') + b'\x01\x00\x00'


def raw(datagram):
    return bytes([0]) + struct.pack('!H', len(datagram)) + datagram + b'\x00'


route = icmp_error(0, 1) + icmp_error(2, 2) + icmp_error(4, 3)
write('reply_tcp', 'route-then-syn-ack', b'\x00' + settings(verbosity=2) + route + target_answer(6, 0x12))
write('reply_tcp', 'route-then-rst', b'\x00' + settings() + route + target_answer(7, 0x14) + bytes([4, 0]))
write('reply_tcp', 'adaptive', b'\x00' + settings(adaptive=1, verbosity=3) + route + target_answer(6, 0x04))
write('reply_tcp', 'ports-per-probe', b'\x01' + settings(verbosity=1) + route + target_answer(6, 0x12))
write('reply_tcp', 'raw-quote', b'\x00' + settings() + raw(
    ipv4('198.18.1.1', US, 1, struct.pack('!BBHI', 11, 0, 0, 0) + tcp_probe[:28])))
write('reply_udp', 'route-then-port-unreachable',
      settings(verbosity=2) + route + bytes([1 | 1 << 3, 6, 0, 3, 0, 0]))
write('reply_udp', 'router-unreachable', settings(stop_any=0) + route + icmp_error(6, 4, 1, 3))
write('reply_udp', 'raw-quote', settings() + raw(
    ipv4(TARGET, US, 1, struct.pack('!BBHI', 3, 3, 0, 0) + udp_probe)))
write('reply_icmp', 'route-then-echo', settings(verbosity=2, icmp_id=0x4242) + route + echo_reply(6))
write('reply_icmp', 'unreachable', settings(icmp_id=0x4242) + route + icmp_error(6, 4, 1, 1))
write('reply_icmp', 'raw-echo', settings(icmp_id=0x4242) + raw(
    ipv4(TARGET, US, 1, struct.pack('!BBHHH', 0, 0, 0, 0x4242, 1000))))

# --- whois: single services (first byte picks the parser, see whois_single.cpp)
quillnet = ('origin-as: AS15169\r\nprefix: 8.8.8.0/24\nas-path: 3356 15169\n'
            'org-name: Google LLC\nnet-name: GOOGLE\ncache-date: 1700000000\n')
ris = ('% This is RIPE NCC\'s Routing Information Service\n\nroute:      8.8.8.0/24\n'
       'origin:     AS15169\ndescr:      GOOGLE\nlastupd-frst: 2023-01-01\n')
radb = 'route:      8.0.0.0/9\norigin:     AS3356\n\nroute:      8.8.8.0/24\norigin:     AS15169\n'
ripe = ('inetnum:        193.0.0.0 - 193.0.7.255\nnetname:        RIPE-NCC\n'
        'descr:          RIPE Network Coordination Centre\n'
        'inetnum:        193.0.0.0 - 193.0.0.255\nnetname:        RIPE-NCC-ONE\norgname: RIPE NCC\n')
arin_list = ('Level 3 Parent, LLC LVLT-ORG-8-8 (NET-8-0-0-0-1) 8.0.0.0 - 8.127.255.255\n'
             'Google LLC LVLT-GOGL-8-8-8 (NET-8-8-8-0-1)\n8.8.8.0 - 8.8.8.255\n')
arin = 'NetRange: 8.8.8.0 - 8.8.8.255\nNetName: GOGL\nOrgName: Google LLC\n'
for index, name, text in [(0, 'lines', 'a\r\nb\n\nc\r'), (1, 'quillnet', quillnet), (2, 'ris', ris),
                          (3, 'radb', radb), (4, 'regional-netname', ripe),
                          (5, 'regional-orgname', ripe), (6, 'arin-list', arin_list),
                          (6, 'arin-netname', arin), (7, 'arin-orgname', arin),
                          (8, 'ranges', 'route: 10.0.0.0/8\nNet (H) 1.2.3.0 - 1.2.3.255\n')]:
    write('whois_single', name, bytes([index]) + text.encode())


# --- whois: bulk services (see whois_bulk.cpp)
def bulk(which, count, addresses, app_id, reply):
    size = bytes([count]) if count < 40 else b'\xff' + struct.pack('!h', count)
    out = bytes([which]) + size + bytes([len(addresses) - 1])
    out += b''.join(ip(a) for a in addresses)
    return out + bytes([len(app_id)]) + app_id + reply.encode()


two = ['8.8.8.8', '193.0.6.139']
write('whois_bulk', 'ris', bulk(0, 2, two, b'', '% header\n\nroute: 8.8.8.0/24\norigin: AS15169\n'
                               'descr: GOOGLE Google\n\n% No entries found\n'))
write('whois_bulk', 'cymru', bulk(1, 2, two, b'', 'Bulk mode; whois.cymru.com\n'
                                  '15169   | 8.8.8.8          | GOOGLE, US\n'
                                  '3333    | 193.0.6.139      | RIPE-NCC-AS, NL\n'))
quill = ('IP: 8.8.8.8\norigin-as: 15169\norg-name: Google LLC\nnet-name: GOOGLE\n'
         'Latitude: 37.4\nLongitude: -122.1\nCity: Mountain View\nCountry: US\nRegion: CA\n'
         'IP: 193.0.6.139\norigin-as: 3333\nLatitude: 52.3\nLongitude: 4.9\n')
write('whois_bulk', 'quillnet', bulk(2, 2, two, b'VKT 0.1b1', quill))
write('whois_bulk', 'quillnet-geo', bulk(3, 2, two, b'Corvane', quill))
write('whois_bulk', 'quillnet-repeats', bulk(3, 3, ['8.8.8.8'], b'x', quill + 'IP: 8.8.8.8\norigin-as: 1\n'))
write('whois_bulk', 'cymru-full-batch', bulk(1, 1024, two, b'', 'Bulk mode\n15169 | 8.8.8.8 | GOOGLE\n1|x\n'))

# --- geolocation replies (see geo_reply.cpp): service, asked addresses, then the reply
def geo(quillnet, addresses, reply):
    out = bytes([1 if quillnet else 0, len(addresses)])
    for a in addresses:
        out += bytes([2]) + ip(a)
    return out + reply.encode('latin-1')


write('geo_reply', 'netgeo', geo(False, ['8.8.8.8', '193.0.6.139'],
      'HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<HTML><BODY>\r\n'
      'TARGET:     8.8.8.8<BR>\nNAME:       GOOGLE<BR>\nCITY:       MOUNTAIN VIEW<BR>\n'
      'STATE:      CALIFORNIA<BR>\nCOUNTRY:    US<BR>\nLAT:        37.39<BR>\nLONG:       -122.07<BR>\n'
      'TARGET:     193.0.6.139<BR>\nLAT:        52.37<BR>\nLONG:       4.89<BR>\n</BODY></HTML>\n'))
write('geo_reply', 'quillnet', geo(True, ['8.8.8.8', '8.8.8.8'],
      'HTTP/1.0 200 OK\r\n\r\nIP: 8.8.8.8\nCity: Mountain View\nRegion: CA\nCountry: US\n'
      'Latitude: 37.4\nLongitude: -122.1\nIP: 8.8.8.8\nLatitude: 91\nLongitude: 0'))

# --- version file bodies
write('version_reply', 'two-lines', '2.7\n177\n')
write('version_reply', 'newer-crlf', '3.0\r\n1\r\n')
write('version_reply', 'one-line', '2.8')


# --- synopsis (see synopsis.cpp)
def text(s):
    s = s.encode('utf-8')
    return bytes([len(s)]) + s


def address(a):
    return bytes([1]) + ip(a)


def routing(origin, prefix, org):
    return bytes([1]) + text(origin) + text(prefix) + text(org)


host_mode = (bytes([0]) + text('') + text('') + bytes([0]) + text('www.example.com') +
             bytes([1]) + text('example.com') + bytes([2]) + address('93.184.216.34') +
             address('93.184.216.35') + bytes([1]) + text('www.example.com') +
             routing('AS15133', '93.184.216.0/24', 'EDGECAST') + bytes([1]) + text('NETBLK-03-EU') +
             bytes([0, 0]))
write('synopsis', 'host', host_mode)
email_mx = (bytes([2 | 1]) + text('user@example.com') + text('example.com') + bytes([2]) +
            bytes([0]) + text('mx1.example.com') + struct.pack('!H', 10) +
            bytes([1]) + address('198.18.5.5') + struct.pack('!H', 20) + bytes([0, 0]) +
            bytes([1]) + text('mx1.example.com') + bytes([1]) + address('198.18.5.4') + bytes([0]) +
            routing('AS64500', '198.18.0.0/15', 'Lab <b>&"') + bytes([1]) + text('Registrar') +
            bytes([0]) + bytes([1]) + text('mx1') + bytes([0, 0]))
write('synopsis', 'email-mx', email_mx)
email_a = (bytes([2 | 8]) + text('me@example.net') + text('example.net') + bytes([1]) +
           address('198.18.6.6') + bytes([0, 0]) + bytes([1]) + text('a.example.net') + bytes([1]) +
           address('198.18.6.6') + bytes([0]) + routing('0', 'Unknown', 'Unknown') + bytes([0]))
write('synopsis', 'email-a', email_a)

# --- target texts (first byte: Latin-1 when odd)
for i, t in enumerate(['www.example.com', 'example.com:8080', '1.2.3.4:25', 'http://host/a:b',
                       'mailto:user@example.com', 'user@example.com', ' smtp://mail.example.com:2525 ',
                       'name:99999999999999999999999', '[::1]:80']):
    write('target_text', 'text-%d' % i, b'\x00' + t.encode())

# --- settings files as the store writes them
write('settings_file', 'preferences',
      '[corvane]\ngeneral\\utctime=0\ngeneral\\loglevel=3\ngeneral\\chkupddisable=1\n'
      'inspectors\\standard\\protocol=1\ninspectors\\pdetails\\lengthval=100000\n'
      'inspectors\\pdetails\\maxttl=0\nports\\tcp\\source=70000\nports\\udp\\destination=-1\n'
      'display\\primgraph\\r=300\ndisplay\\neglected\\g=abc\ndatasources\\asn=7\ngeo\\datasource=0\n')
write('settings_file', 'window-and-columns',
      '[corvane]\ngeneral\\geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\n'
      'general\\layout=@ByteArray()\ngeneral\\tbtextvisible=0\nreportcols\\version=2.1\n'
      'reportcols\\3\\pos=7\nreportcols\\3\\vis=0\nreportcols\\3\\wid=-5\nreportcols\\4\\wid=@Variant(\\0\\0\\0\\x7f)\n')
write('settings_file', 'general-section', '[General]\nfoo=bar\n[corvane]\ngeneral\\loglevel=@Invalid()\n')


# --- DNS answers for an e-mail domain
def dns_name(name):
    return b''.join(bytes([len(l)]) + l.encode() for l in name.split('.') if l) + b'\x00'


def dns_message(qname, qtype, answers, flags=0x8180):
    header = struct.pack('!HHHHHH', 0x1234, flags, 1, len(answers), 0, 0)
    question = dns_name(qname) + struct.pack('!HH', qtype, 1)
    body = b''
    for rtype, rdata in answers:
        body += b'\xc0\x0c' + struct.pack('!HHIH', rtype, 1, 300, len(rdata)) + rdata
    return header + question + body


write('dns_answer', 'mx', dns_message('example.com', 15, [
    (15, struct.pack('!H', 10) + dns_name('mx1') [:-1] + b'\xc0\x0c'),
    (15, struct.pack('!H', 20) + dns_name('mx2.example.net'))]))
write('dns_answer', 'a', dns_message('mail.example.com', 1, [(1, ip('198.18.7.7')), (1, ip('198.18.7.8'))]))
write('dns_answer', 'cname-then-a', dns_message('www.example.com', 1, [
    (5, dns_name('example.com')), (1, ip('198.18.7.9'))]))
write('dns_answer', 'nxdomain', dns_message('nothing.example', 15, [], flags=0x8183))

# --- replies of empty lines and of one address repeated (their cost once grew with the lines)
write('whois_single', 'line-feeds', bytes([1]) + b'\n' * 4096)
write('whois_bulk', 'cymru-repeated-address', bulk(1, 1024, two, b'', 'Bulk\n' + '1|8.8.8.8\n' * 400))
